#!/usr/bin/env bash
# By hand, on a machine without a sound card: the README's PipeWire drop-in (the mono
# Compactor on the microphone) in a PipeWire daemon and WirePlumber of their own, with a
# stand-in microphone that a player feeds. Records what goes into the filter and what comes
# out, runs the captured input through the same plug-in with lv2apply and compares the two
# outputs sample for sample: the filter chain must add nothing and lose nothing.
#
#   tests/LV2/pipewire_check.sh [BUNDLE_FOLDER]      (default build/lv2)
#
# Needs Debian's pipewire, pipewire-bin, wireplumber, dbus, lilv-utils, sox and python3.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUNDLES=$(realpath "${1:-build/lv2}")
WORK=$(mktemp -d /tmp/quillmark-pipewire-XXXXXX)
[ -n "${KEEP:-}" ] && echo "work folder: $WORK" || trap 'rm -rf "$WORK"' EXIT
for tool in pipewire wireplumber dbus-run-session pw-play pw-record pw-link lv2apply sox python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

# The drop-in exactly as the README shows it, and a stand-in microphone: a virtual source
# that a player can be linked to, preferred by the session manager as the default source.
mkdir -p "$WORK/config/pipewire/pipewire.conf.d" "$WORK/run"
awk '/quillmark-mic.conf/ { found = 1 } found && /^```$/ { if (inside) exit; inside = 1; next } inside' \
    README.md > "$WORK/config/pipewire/pipewire.conf.d/quillmark-mic.conf"
grep -q 'urn:tessary:quillmark:compactor:mono' "$WORK/config/pipewire/pipewire.conf.d/quillmark-mic.conf" ||
    { echo "the README's drop-in was not found" >&2; exit 2; }
cat > "$WORK/config/pipewire/pipewire.conf.d/stand-in-mic.conf" <<'EOF'
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = stand_in_mic
            media.class      = Audio/Source/Virtual
            audio.position   = [ MONO ]
            priority.session = 3000
        }
    }
]
EOF
COMPRESSION=$(sed -n 's/.*"compression" = \([0-9.]*\).*/\1/p' "$WORK/config/pipewire/pipewire.conf.d/quillmark-mic.conf")

# One second of silence, then a tone whose level swings, so the compressor works.
sox -n -r 48000 -c 1 -e floating-point -b 32 "$WORK/in.wav" synth 5 sine 440 tremolo 2 90 gain -6 pad 1 0

cat > "$WORK/session.sh" <<EOF
export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config LV2_PATH=$BUNDLES
pipewire >"$WORK/pipewire.log" 2>&1 &
sleep 1
wireplumber >"$WORK/wireplumber.log" 2>&1 &
sleep 3
record() { timeout 9 pw-record --target "\$1" --format f32 --rate 48000 --channels 1 "\$2" & }
record stand_in_mic "$WORK/captured-in.wav"; rin=\$!
record quillmark_mic "$WORK/captured-out.wav"; rout=\$!
sleep 1
pw-play -P '{ node.autoconnect = false node.name = quillmark_player }' "$WORK/in.wav" &
sleep 0.2
pw-link quillmark_player:output_MONO stand_in_mic:input_MONO
pw-link -l > "$WORK/links.txt"
wait \$rin \$rout
kill %1 %2 2>/dev/null
EOF
timeout 40 dbus-run-session bash "$WORK/session.sh" >"$WORK/session.log" 2>&1 || true
echo "links while playing:"; sed 's/^/  /' "$WORK/links.txt"
[ -s "$WORK/captured-out.wav" ] || { echo "nothing was recorded from the filter" >&2; cat "$WORK"/*.log >&2; exit 1; }

LV2_PATH=$BUNDLES lv2apply -i "$WORK/captured-in.wav" -o "$WORK/expected.wav" -c compression "$COMPRESSION" \
    urn:tessary:quillmark:compactor:mono

# The two recordings started at different moments: line them up at their first sound.
python3 - "$WORK/captured-out.wav" "$WORK/expected.wav" "$WORK/captured-in.wav" "$WORK/in.wav" <<'EOF'
import struct, sys

def samples(path):
    data = open(path, 'rb').read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if kind == b'data':
            body = data[at + 8:] if size in (0, 0xFFFFFFFF) else data[at + 8:at + 8 + size]
            return struct.unpack('<%df' % (len(body) // 4), body[:len(body) // 4 * 4])
        at += 8 + size + (size & 1)
    sys.exit(path + ': no data')

def first_sound(x):
    return next(k for k, v in enumerate(x) if v != 0.0)

def compare(a, b):
    a, b = samples(a), samples(b)
    a, b = a[first_sound(a):], b[first_sound(b):]
    n = min(len(a), len(b))
    return n, [k for k in range(n) if a[k] != b[k]]

n, differ = compare(sys.argv[1], sys.argv[2])
print('%d samples from the filter chain, %d differ from lv2apply on the captured input' % (n, len(differ)))
if differ:
    played, lost = compare(sys.argv[3], sys.argv[4])
    print('first difference at sample %d; the captured input %s' % (differ[0],
          'differs from the file played from sample %d on: a dropout (run it on a quiet machine)' % lost[0]
          if lost else 'is the file played'))
sys.exit(1 if differ or n < 48000 * 4 else 0)
EOF
