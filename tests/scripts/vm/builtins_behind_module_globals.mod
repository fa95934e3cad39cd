# This module's own globals come first for its code: its show hides the
# built-in here only, and len is still the built-in.
func size(x)
  return len(x)
end
let show = "module show"
func own()
  return show
end
