#pragma once
// GNOME's own lists of input sources, kept beside IBus's preloaded engines: the desktop's switcher
// offers only what `org.gnome.desktop.input-sources sources` names, and it starts with the first
// entry of `mru-sources` (it ignores `current`). Outside GNOME the schema is not installed; then
// there are no lists and every call does nothing and succeeds.
#include <gio/gio.h>

#include <string>

#include "source_list.h"

namespace quendel {

class GnomeInputSources {
  public:
    // Looks the schema up among the installed ones; an absent or unexpected schema means no lists.
    GnomeInputSources();
    ~GnomeInputSources();
    GnomeInputSources(const GnomeInputSources&) = delete;
    GnomeInputSources& operator=(const GnomeInputSources&) = delete;

    // Whether the desktop offers the IBus engine `engine`; true without lists, which then
    // restrict nothing.
    bool offers(const std::string& engine) const;
    // Each returns 0 on success, when nothing had to change or without lists, else non-zero.
    int add(const std::string& engine);
    int put_first(const std::string& engine);
    // Takes the engine out of both lists.
    int remove(const std::string& engine);

  private:
    GSettings* settings_;
};

}  // namespace quendel
