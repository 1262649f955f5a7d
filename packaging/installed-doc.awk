# The installed copy of a guide: the source tree's commands (scripts/run.sh,
# build/...) give way to the installed program's. Lines between
# "<!-- source -->" and "<!-- /source -->" are left out; the lines of an
# "<!-- installed" block, up to its "-->", are shown. The rest stays as it is.
#     awk -f installed-doc.awk docs/user-guide.md > user-guide.md
$0 == "<!-- source -->" { source = 1; next }
$0 == "<!-- /source -->" { source = 0; next }
$0 == "<!-- installed" { installed = 1; next }
installed && $0 == "-->" { installed = 0; next }
!source { print }
END {
    if (source || installed) {
        print FILENAME ": a marked block is not closed" > "/dev/stderr"
        exit 1
    }
}
