show("self\n")
import again "self.mod"
