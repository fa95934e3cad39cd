func বর্গমূল(x)
  return "script " + "root"
end
