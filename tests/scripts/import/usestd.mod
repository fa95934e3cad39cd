import st "স্ট্রিং"
func conv(v)
  return st.স্ট্রিং(v)
end
show("inside: ", conv(7), "\n")
