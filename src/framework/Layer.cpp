// Placeholder unit so that the framework layer builds before its first real unit.
namespace vistrelon::framework_layer {
int placeholder() { return 0; }
}  // namespace vistrelon::framework_layer
