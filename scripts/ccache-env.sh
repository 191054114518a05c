# Sourced by ./test.sh and .ci/run: the compiler cache serves every clone of the tree on this
# machine. Paths under the clone are rewritten relative to the build folder and the folder itself
# is left out of the hash, so a fresh clone elsewhere compiles only what changed.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# Three builds (the packager's, the tests', the fuzz targets') of two trees must fit.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
