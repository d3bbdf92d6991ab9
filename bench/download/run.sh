#!/usr/bin/env bash
# Download benchmark: a 64 MiB "UpdMaint.par" fetched from nginx on loopback by the program's own HTTP
# client (under Wine, x86_64 build) and by curl, in the same run; reports the throughput ratio
# (ours / curl's; the aim is at least 0.8). Nothing here asserts: it reports.
#   bash bench/download/run.sh            BENCH_RUNS (default 5), BENCH_PORT (default 18090),
#                                         TELEMAINT_BUILD_ROOT (default build/) choose the rest
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
dir=$build/bench-download
port=${BENCH_PORT:-18090}
runs=${BENCH_RUNS:-5}
bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELEMAINT_BUILD_BENCH=ON \
  -DTELEMAINT_UPDATE_BASE_URL="http://127.0.0.1:$port/maint/" >/dev/null
cmake --build "$dir" -j2 --target download_bench >/dev/null

source "$root/scripts/on_exit.sh"
python3 "$root/tests/fixtures/http_fixture.py" start "$dir" "$port"
on_exit 'python3 "$root/tests/fixtures/http_fixture.py" stop "$dir"'
mkdir -p "$dir/nginx/www/maint"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$dir/nginx/www/maint/UpdMaint.par"
url="http://127.0.0.1:$port/maint/UpdMaint.par"

source "$root/scripts/wine_env.sh"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

curl_times=()
for _ in $(seq "$runs"); do
  curl_times+=("$(curl -sS -o "$dir/curl.par" -w '%{time_total}' "$url")")
done
cmp -s "$dir/curl.par" "$dir/nginx/www/maint/UpdMaint.par" || { echo "curl fetched other bytes"; exit 1; }
curl_median=$(printf '%s\n' "${curl_times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")

ours=$(wine "$dir/bench/download_bench.exe" "$url" "Z:${dir//\//\\}\\ours.par" "$runs" </dev/null 2>&1 | tr -d '\r')
echo "$ours"
cmp -s "$dir/ours.par" "$dir/nginx/www/maint/UpdMaint.par" || { echo "our client fetched other bytes"; exit 1; }
ours_median=$(awk '/^median_seconds/ {print $2}' <<<"$ours")

python3 - "$curl_median" "$ours_median" <<'PY'
import sys
curl, ours = float(sys.argv[1]), float(sys.argv[2])
mib = 64
print(f"curl:       {curl:.3f} s  ({mib / curl:.0f} MiB/s, median)")
print(f"our client: {ours:.3f} s  ({mib / ours:.0f} MiB/s, median, under Wine)")
print(f"throughput ratio (ours / curl): {curl / ours:.2f}  (aim: at least 0.80)")
PY
