show("outer\n")
let before = 1
import b "badsyntax.mod"
