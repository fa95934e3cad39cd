let get = nil
{
  let secret = "kept"
  func g()
    return secret
  end
  get = g
}
show("module done\n")
