let ভাগ = "script member"
