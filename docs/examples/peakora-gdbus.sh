#!/usr/bin/env bash
# What gdbus, one bus connection per call, can do with Peakora: start it by its bus name
# and take its application object, list what it serves, and see the error reply that a
# second connection gets for the object the first one held. The program serves an object
# only to the connection that holds it, so a walk through the object model needs one
# connection for all its calls, as peakora_report.py keeps. See docs/automation.md.
#
#   peakora-gdbus.sh
set -euo pipefail

class=E78B75385C91426795934BDC559B0AA5 # Vexa.Peakora.Application
name="org.korvane.lumetrik.Class_$class"
idispatch="{00020400-0000-0000-C000-000000000046}"

# 1. CreateInstance on the class object: the bus starts the program ("-Embedding") when no
#    program owns the name; the reply is the object, (vartype 9, (bus name, object path)).
created="$(gdbus call --session --dest "$name" --object-path "/com/Class_$class" \
  --method org.korvane.lumetrik.COM.CreateInstance "$idispatch")"
echo "CreateInstance: $created"
object="$(grep -o "/com/Object_[0-9]*" <<<"$created")"

# 2. What the program serves: its class objects (and the objects this caller holds: none,
#    as this is a new connection).
gdbus introspect --session --dest "$name" --object-path /com | grep -o "node Class_[0-9A-F]*" || true

# 3. The object of step 1 went with step 1's connection: a call on it from this one is
#    refused with the error "org.korvane.lumetrik.COM.Error" whose message is the
#    description (gdbus shows only that; the body's other six fields are the HRESULT,
#    the source, the help file, the help context, the argument index and the scode).
if refusal="$(gdbus call --session --dest "$name" --object-path "$object" \
  --method org.korvane.lumetrik.COM.Invoke 0 2 "[]" "[]" 2>&1)"; then
  echo "unexpected: $refusal" >&2
  exit 1
fi
echo "Invoke on $object from another connection: $refusal"
