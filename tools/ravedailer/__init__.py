"""Static translator of PS1 R3000A machine code into C shard libraries."""

# Build tag of this generator; the runtime only reads shards from the directory named after it.
CODEGEN_VERSION = 19
CODEGEN_HASH = 0x976CEF21
ABI_TAG = 37
