import s "split_member.mod"
show("nested import done\n")
