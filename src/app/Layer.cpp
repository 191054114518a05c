// Placeholder unit so that the app layer builds before its first real unit.
namespace vistrelon::app_layer {
int placeholder() { return 0; }
}  // namespace vistrelon::app_layer
