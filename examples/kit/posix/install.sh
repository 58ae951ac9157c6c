#!/bin/sh
# The example kit's program: says what it was given and where it runs, then ends with 0
# (or the status given as EXAMPLE_EXIT).
echo "Example install: $# arguments: $*"
echo "Working folder: $(pwd)"
exit "${EXAMPLE_EXIT:-0}"
