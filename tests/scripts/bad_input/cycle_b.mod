show("b\n")
import a "cycle_a.mod"
