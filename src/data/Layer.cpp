// Placeholder unit so that the data layer builds before its first real unit.
namespace vistrelon::data_layer {
int placeholder() { return 0; }
}  // namespace vistrelon::data_layer
