#!/usr/bin/env bash
# The strip the Debian package's install runs (CMAKE_STRIP in tools/package.sh): what dh_strip
# does, the symbols and the compiler's .comment and .note sections removed.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
