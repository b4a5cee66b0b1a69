/*
 * Holds one editor factory for each editor kind in function-local statics that live for the whole
 * run. The window layer sets these factories, and the records build their editors from them,
 * getting null while none is set.
 */
#include "VmEditors.h"

namespace VmEditors {
namespace {
URLEditorFactory& UrlFactory() {
    static URLEditorFactory factory;
    return factory;
}
CategoryEditorFactory& CatFactory() {
    static CategoryEditorFactory factory;
    return factory;
}
} // namespace

void SetURLEditorFactory(URLEditorFactory factory) {
    UrlFactory() = std::move(factory);
}

void SetCategoryEditorFactory(CategoryEditorFactory factory) {
    CatFactory() = std::move(factory);
}

std::unique_ptr<VmURLEditor> NewURLEditor() {
    // An empty std::function tests false, so it is never called.
    return UrlFactory() ? UrlFactory()() : nullptr;
}

std::unique_ptr<VmCategoryEditor> NewCategoryEditor() {
    return CatFactory() ? CatFactory()() : nullptr;
}
} // namespace VmEditors
