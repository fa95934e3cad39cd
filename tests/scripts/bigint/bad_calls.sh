#!/usr/bin/env bash
# A big-integer member called with the wrong number or the wrong kind of
# arguments: its own message straight after what the script printed before,
# then the call's report; nothing after the call runs. One row per case:
# the row's name, the bad call and the member's message.
# usage: bad_calls.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"

bad() { refused "$1" "$BIG" b "$2" "$3"; } # NAME CALL MESSAGE

bad add_count 'b.যোগ(b.নতুন(1), b.নতুন(2), b.নতুন(3))' 'যোগ(ক , খ) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে।'
bad add_count_one 'b.যোগ(5)' 'যোগ(ক , খ) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে।'
bad add_kind 'b.যোগ(b.নতুন(1), 5)' 'যোগ(ক , খ) কাজটি মাত্র বড় সংখ্যা গ্রহণ করে'
bad add_kind_first 'b.যোগ("1", b.নতুন(1))' 'যোগ(ক , খ) কাজটি মাত্র বড় সংখ্যা গ্রহণ করে'
bad new_count_none 'b.নতুন()' 'নতুন(ক) কাজটি শুধুমাত্র একটি চলরাশি গ্রহণ করে'
bad new_count_two 'b.নতুন(1, 2)' 'নতুন(ক) কাজটি শুধুমাত্র একটি চলরাশি গ্রহণ করে'
bad new_kind_array 'b.নতুন(["1"])' 'নতুন(ক) কাজটি শুধুমাত্র সংখ্যা কিংবা স্ট্রিং গ্রহণ করে'
bad new_kind_bigint 'b.নতুন(b.নতুন(1))' 'নতুন(ক) কাজটি শুধুমাত্র সংখ্যা কিংবা স্ট্রিং গ্রহণ করে'
bad new_kind_bool 'b.নতুন(true)' 'নতুন(ক) কাজটি শুধুমাত্র সংখ্যা কিংবা স্ট্রিং গ্রহণ করে'
bad new_kind_nil 'b.নতুন(nil)' 'নতুন(ক) কাজটি শুধুমাত্র সংখ্যা কিংবা স্ট্রিং গ্রহণ করে'
bad sub_count 'b.বিয়োগ()' 'বিয়োগ(ক , খ) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে।'
bad sub_kind 'b.বিয়োগ(b.নতুন(1), nil)' 'বিয়োগ(ক , খ) কাজটি মাত্র বড় সংখ্যা গ্রহণ করে'
finish
