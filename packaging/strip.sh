#!/bin/sh
# Strips as Debian's own packages are stripped: also the compiler's
# identification, which nothing at run time reads.
exec strip --remove-section=.comment --remove-section=.note "$@"
