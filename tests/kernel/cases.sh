# The cases run through the real kernel: the programs over hidraw and the
# kernel's HID core, against the simulated VUZUZOD made a HID device through
# UHID. Input files are in /kernel/data.
. /kernel/lib.sh
data=/kernel/data

# Device states the jobs start from: a new device (user data mode, no
# points) and one that holds some points.
fresh=$work/fresh.state
$cli --simulate "$fresh" status >/dev/null 2>&1
with_points=$work/points.state
$cli --simulate "$with_points" write-points "$data/points.txt" >/dev/null 2>&1

case_list() {
  dev_start "$fresh" || return 1
  node=$(dev_node)
  out=$($cli list 2>&1); rc=$?
  dev_stop || return 1
  echo "$out"
  [ "$rc" = 0 ] && echo "$out" | grep -q "$node" && echo "$out" | grep -q "user data mode"
}

case_status() {
  dev_start "$fresh" || return 1
  out=$($cli status 2>&1); rc=$?
  dev_stop || return 1
  echo "$out"
  [ "$rc" = 0 ] && echo "$out" | grep -qx "USER DATA MODE"
}

case_no_device() {
  out=$($cli status 2>&1); rc=$?
  echo "$out"
  [ "$rc" = 3 ]
}

case_firmware() { same_as_simulated "$fresh" firmware "$data/firmware.hex" --yes; }
case_database() { same_as_simulated "$fresh" database "$data/database.txt" --yes; }
case_read_points() {
  same_as_simulated "$with_points" read-points "$work/%RUN%.points.txt" &&
    cmp "$work/k.points.txt" "$work/s.points.txt" && [ "$(grep -c . "$work/k.points.txt")" -ge 120 ]
}
case_write_points() { same_as_simulated "$with_points" write-points "$data/more-points.txt"; }
case_erase_points() { same_as_simulated "$with_points" erase-points --yes; }
