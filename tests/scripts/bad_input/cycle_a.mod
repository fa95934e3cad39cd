show("a\n")
import b "cycle_b.mod"
