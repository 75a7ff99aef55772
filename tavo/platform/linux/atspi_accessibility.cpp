#include "platform/linux/atspi_accessibility.h"

#include <atspi/atspi.h>

namespace tavo::fe {

namespace {

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// libatspi reports failures through GError; the caret search only needs to know that it failed.
struct Error {
    GError* error = nullptr;
    ~Error() {
        if (error) g_error_free(error);
    }
    GError** operator&() { return &error; }
    explicit operator bool() const { return error != nullptr; }
};

// Trees of thousands of rows (tables, long lists) are not searched for the focus.
constexpr int kMaxDepth = 40;
constexpr int kMaxVisited = 5000;

bool hasState(AtspiAccessible* a, AtspiStateType state) {
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(a));
    return set && atspi_state_set_contains(set.get(), state);
}

Ref<AtspiAccessible> child(AtspiAccessible* a, int i) {
    Error e;
    Ref<AtspiAccessible> c(atspi_accessible_get_child_at_index(a, i, &e));
    if (e) return nullptr;
    return c;
}

int childCount(AtspiAccessible* a) {
    Error e;
    int n = atspi_accessible_get_child_count(a, &e);
    return e || n < 0 ? 0 : n;
}

Ref<AtspiAccessible> application(long pid) {
    if (pid <= 0) return nullptr;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    for (int i = 0, n = childCount(desktop.get()); i < n; ++i) {
        auto app = child(desktop.get(), i);
        if (!app) continue;
        Error e;
        if (long(atspi_accessible_get_process_id(app.get(), &e)) == pid && !e) return app;
    }
    return nullptr;
}

Ref<AtspiAccessible> findFocused(AtspiAccessible* a, int depth, int& visited) {
    if (depth > kMaxDepth || ++visited > kMaxVisited) return nullptr;
    if (depth > 0 && hasState(a, ATSPI_STATE_FOCUSED)) {
        return Ref<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(a)));
    }
    if (hasState(a, ATSPI_STATE_MANAGES_DESCENDANTS)) return nullptr;
    for (int i = 0, n = childCount(a); i < n; ++i) {
        auto c = child(a, i);
        if (!c) continue;
        if (auto found = findFocused(c.get(), depth + 1, visited)) return found;
    }
    return nullptr;
}

AccessibleRole roleOf(AtspiRole r) {
    switch (r) {
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_TERMINAL:
        case ATSPI_ROLE_DOCUMENT_TEXT:
            return AccessibleRole::textArea;
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
            return AccessibleRole::textField;
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
            return AccessibleRole::staticText;
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            return AccessibleRole::webArea;
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_FORM:
            return AccessibleRole::group;
        default:
            return AccessibleRole::other;
    }
}

class AtspiElement : public AccessibleElement {
  public:
    AtspiElement(Ref<AtspiAccessible> a, std::function<Rect(Rect)> convert)
        : a_(std::move(a)), convert_(std::move(convert)) {}

    AccessibleRole role() const override {
        Error e;
        AtspiRole r = atspi_accessible_get_role(a_.get(), &e);
        return e ? AccessibleRole::other : roleOf(r);
    }

    std::optional<CharacterRange> selectedTextRange() const override {
        auto t = text();
        if (!t) return std::nullopt;
        Error e;
        if (atspi_text_get_n_selections(t.get(), &e) > 0 && !e) {
            Error se;
            AtspiRange* r = atspi_text_get_selection(t.get(), 0, &se);
            if (r && !se) {
                CharacterRange out{r->start_offset, r->end_offset - r->start_offset};
                g_free(r);
                return out;
            }
            g_free(r);
        }
        auto caret = caretOffset(t.get());
        if (!caret) return std::nullopt;
        return CharacterRange{*caret, 0};
    }

    std::optional<long> insertionPoint() const override {
        auto t = text();
        if (!t) return std::nullopt;
        return caretOffset(t.get());
    }

    std::optional<Rect> boundsForRange(CharacterRange range) const override {
        auto t = text();
        if (!t || range.location < 0 || range.length < 0) return std::nullopt;
        Error e;
        // A single character has its own extents; ranges are asked as such.
        AtspiRect* r = range.length == 1
                           ? atspi_text_get_character_extents(t.get(), int(range.location),
                                                              ATSPI_COORD_TYPE_SCREEN, &e)
                           : atspi_text_get_range_extents(t.get(), int(range.location),
                                                          int(range.location + range.length),
                                                          ATSPI_COORD_TYPE_SCREEN, &e);
        std::optional<Rect> out;
        if (r && !e && (r->width > 0 || r->height > 0)) {
            out = convert_({double(r->x), double(r->y), double(r->width), double(r->height)});
        }
        g_free(r);
        return out;
    }

    std::vector<std::shared_ptr<const AccessibleElement>> children() const override {
        std::vector<std::shared_ptr<const AccessibleElement>> out;
        for (int i = 0, n = childCount(a_.get()); i < n; ++i) {
            if (auto c = child(a_.get(), i)) {
                out.push_back(std::make_shared<AtspiElement>(std::move(c), convert_));
            }
        }
        return out;
    }

  private:
    Ref<AtspiText> text() const {
        return Ref<AtspiText>(atspi_accessible_get_text_iface(a_.get()));
    }
    static std::optional<long> caretOffset(AtspiText* t) {
        Error e;
        int caret = atspi_text_get_caret_offset(t, &e);
        if (e || caret < 0) return std::nullopt;
        return caret;
    }

    Ref<AtspiAccessible> a_;
    std::function<Rect(Rect)> convert_;
};

}  // namespace

std::unique_ptr<AtspiAccessibility> AtspiAccessibility::create(
    std::function<Rect(Rect)> rootToTopLeft) {
    int status = atspi_init();  // 0: started, 1: already running; anything else failed
    if (status != 0 && status != 1) return nullptr;
    return std::unique_ptr<AtspiAccessibility>(new AtspiAccessibility(std::move(rootToTopLeft)));
}

bool AtspiAccessibility::answers() const {
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    return desktop && childCount(desktop.get()) > 0;
}

std::shared_ptr<const AccessibleElement> AtspiAccessibility::focusedElement(long pid) const {
    auto app = application(pid);
    if (!app) return nullptr;
    int visited = 0;
    auto focused = findFocused(app.get(), 0, visited);
    if (!focused) return nullptr;
    return std::make_shared<AtspiElement>(std::move(focused), rootToTopLeft_);
}

std::optional<Rect> AtspiAccessibility::focusedWindowFrame(long pid) const {
    auto app = application(pid);
    if (!app) return std::nullopt;
    for (int i = 0, n = childCount(app.get()); i < n; ++i) {
        auto window = child(app.get(), i);
        if (!window || !hasState(window.get(), ATSPI_STATE_ACTIVE)) continue;
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
        if (!component) continue;
        Error e;
        AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &e);
        std::optional<Rect> out;
        if (r && !e)
            out = rootToTopLeft_({double(r->x), double(r->y), double(r->width), double(r->height)});
        g_free(r);
        if (out) return out;
    }
    return std::nullopt;
}

}  // namespace tavo::fe
