show("outer starts\n")
import inner "inner.mod"
show("outer after inner: ", inner.y, "\n")
let x = "outer x"
