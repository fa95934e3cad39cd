import sys
if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)
x, y = 0, 1
for _ in range(60000):
    x, y = y, x + y
print("+" + str(y - x))
