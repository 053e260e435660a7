#!/usr/bin/env bash
# Checks the relative links of README.md and docs/*.md: each must lead to a
# file or folder of the tree, and a link with "#anchor" to a heading of its
# page with that anchor (lower case, punctuation dropped, blanks turned to
# "-", "-1", "-2"... after a repeated heading). Links to http:, https: and
# mailto: are not followed; links in code are not links. Prints each broken
# link as "file:line: link" and exits non-zero when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export LC_ALL=C

# The anchors of a page's headings, one a line, repeats numbered.
anchors() {
  awk '
    function slug(text,   s) {
      s = text
      # A link in a heading reads as its text; code marks and emphasis go.
      while (match(s, /\[[^]]*\]\([^)]*\)/)) {
        inner = substr(s, RSTART + 1, RLENGTH - 1)
        sub(/\]\(.*$/, "", inner)
        s = substr(s, 1, RSTART - 1) inner substr(s, RSTART + RLENGTH)
      }
      s = tolower(s)
      gsub(/[^a-z0-9 _\200-\377-]/, "", s)
      gsub(/ /, "-", s)
      return s
    }
    function emit(text,   a) {
      a = slug(text)
      if (a in seen) { seen[a]++; print a "-" seen[a] } else { seen[a] = 0; print a }
    }
    /^ *(```|~~~)/ { fence = !fence; prev = ""; next }
    fence { next }
    /^ *#+([ \t]|$)/ && !/^ *#######/ {
      h = $0
      sub(/^[ ]*#+[ \t]*/, "", h)
      sub(/[ \t]+#+[ \t]*$/, "", h)
      sub(/[ \t]+$/, "", h)
      emit(h); prev = ""; next
    }
    /^ *(=+|-+)[ \t]*$/ && prev != "" { emit(prev); prev = ""; next }
    {
      line = $0
      sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line)
      # Only a paragraph line can head a setext heading.
      prev = (line ~ /^([-*+>|]|[0-9]+[.)])/) ? "" : line
    }
  ' "$1"
}

# The links of a page as "line<TAB>target", outside fenced code and code spans.
links() {
  awk '
    /^ *(```|~~~)/ { fence = !fence; next }
    fence { next }
    {
      s = $0
      gsub(/`[^`]*`/, "", s)
      if (match(s, /^ *\[[^]]+\]:[ \t]*[^ \t]+/)) {
        t = substr(s, RSTART, RLENGTH)
        sub(/^[^]]*\]:[ \t]*/, "", t)
        if (t ~ /^</) { sub(/^</, "", t); sub(/>.*$/, "", t) }
        print NR "\t" t
      }
      while (match(s, /\]\([^)]*\)/)) {
        t = substr(s, RSTART + 2, RLENGTH - 3)
        s = substr(s, RSTART + RLENGTH)
        sub(/^[ \t]+/, "", t)
        if (t ~ /^</) { sub(/^</, "", t); sub(/>.*$/, "", t) } else sub(/[ \t].*$/, "", t)
        print NR "\t" t
      }
    }
  ' "$1"
}

pages=(README.md)
for page in docs/*.md; do
  [ -e "$page" ] && pages+=("$page")
done

# Each page's anchors, read once, between line breaks.
declare -A page_anchors
broken=0
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  while IFS=$'\t' read -r line link; do
    case "$link" in
      http:* | https:* | mailto:*) continue ;;
    esac
    path=${link%%#*}
    anchor=""
    [[ "$link" == *"#"* ]] && anchor=${link#*#}
    path=${path//%20/ }
    if [ -z "$path" ]; then
      target=$page
    elif [[ "$path" == /* ]]; then
      target=.$path
    else
      target=$dir/$path
    fi
    ok=1
    if [ ! -e "$target" ]; then
      ok=0
    elif [ -n "$anchor" ]; then
      if [ ! -f "$target" ]; then
        ok=0
      else
        [ -n "${page_anchors[$target]+set}" ] || page_anchors[$target]=$'\n'$(anchors "$target")$'\n'
        [[ "${page_anchors[$target]}" == *$'\n'"$anchor"$'\n'* ]] || ok=0
      fi
    fi
    if [ "$ok" -eq 0 ]; then
      echo "$page:$line: $link"
      broken=$((broken + 1))
    fi
  done < <(links "$page")
done

if [ "$broken" -gt 0 ]; then
  echo "link check: $broken broken link(s) in README.md and docs/" >&2
  exit 1
fi
echo "link check: clean"
