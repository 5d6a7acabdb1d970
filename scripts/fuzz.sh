#!/usr/bin/env bash
# Builds the libFuzzer programs of the file readers with clang into
# build-fuzz/ and runs each over its corpus and then a fixed number of
# mutations from a fixed seed: every file a reader once failed on, and
# damaged files of each kind, must still be read or refused, and what is
# read must save and read back. The same build makes the same mutations, so
# a failure here fails again on any machine.
#
# FUZZ_SECONDS=<n> searches instead: n seconds of mutations from a new seed
# each time, for looking for faults rather than for a test run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${FUZZ_SECONDS:-}" ]; then
  mutations=(-max_total_time="$FUZZ_SECONDS")
  what="${FUZZ_SECONDS} s of mutations"
else
  mutations=(-seed=1 -runs="${FUZZ_RUNS:-4000}")
  what="${FUZZ_RUNS:-4000} runs from seed 1"
fi
cxx=clang++-14
command -v "$cxx" >/dev/null 2>&1 || cxx=clang++
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  # -O1 without debug information: the sanitizers' build is what takes time.
  CXX="$cxx" cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
    -DVARNOTH_FUZZ=ON -DVARNOTH_TESTS=OFF -DVARNOTH_BENCHMARKS=OFF "${launcher[@]}"
fi
cmake --build build-fuzz --parallel "$(nproc)" --target dxf_fuzz xlsx_fuzz docx_fuzz
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Documents nested past the readers' bound and short of it, made here rather
# than kept (tens of kilobytes each).
python3 - "$scratch/seeds" <<'PY'
import os, sys
out = os.path.join(sys.argv[1], "docx")
os.makedirs(out)
head = ('--- [Content_Types].xml\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>\n'
        '--- _rels/.rels\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="word/document.xml"/></Relationships>\n'
        '--- word/document.xml\n<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>')
tail = '</w:body></w:document>\n'
def nested(open_, inner, close, n):
    return open_ * n + inner + close * n
run = '<w:r><w:t>测站</w:t></w:r>'
seeds = {
    "sdt_past_the_bound": nested('<w:sdt><w:sdtContent>', '<w:p/>', '</w:sdtContent></w:sdt>', 1001),
    "hyperlinks_past_the_bound": '<w:p>' + nested('<w:hyperlink>', run, '</w:hyperlink>', 1001) + '</w:p>',
    "tables_past_the_bound": nested('<w:tbl><w:tr><w:tc>', '<w:p/>', '</w:tc></w:tr></w:tbl>', 400),
    "tables_short_of_the_bound":
        nested('<w:tbl><w:tr><w:tc>', '<w:p>' + run + '</w:p>', '</w:tc></w:tr></w:tbl>', 330),
}
for name, body in seeds.items():
    with open(os.path.join(out, name + ".parts"), "w", encoding="utf-8") as f:
        f.write(head + body + tail)
PY
# Undefined behaviour stops the run as a crash does.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for reader in dxf xlsx docx; do
  mkdir -p "$scratch/new/$reader" "$scratch/seeds/$reader"
  echo "== ${reader}_fuzz: the corpus, then ${what}"
  # New inputs go to the scratch folder; the corpus stays as it is.
  if ! build-fuzz/fuzz/${reader}_fuzz "${mutations[@]}" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$PWD/build-fuzz/${reader}-" \
    -max_len=131072 "$scratch/new/$reader" "fuzz/corpus/$reader" "$scratch/seeds/$reader" \
    >"$scratch/$reader.log" 2>&1; then
    tail -n 60 "$scratch/$reader.log" >&2
    echo "${reader}_fuzz failed (the input that failed is kept in build-fuzz/, named above)" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$scratch/$reader.log" || true
done
