# Kill trials, the quick version: 20 SIGKILLs of the real program at random instants of its
# writes (appending checks, a browse page, flags and the index, copying the template); every
# file left behind is checked. The long run: bash tools/kill_trials.sh 200
set -u
BUILD_DIR=$1
SOURCE_DIR=$2
exec bash "$SOURCE_DIR/tools/kill_trials.sh" 20 "$BUILD_DIR"
