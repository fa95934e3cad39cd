show("outer\n")
import r "rterror.mod"
show("not reached\n")
