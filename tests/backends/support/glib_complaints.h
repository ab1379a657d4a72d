// Fails the test on every critical or warning GTK, GDK or GLib logs while one of these
// lives: touching a destroyed widget usually shows up as one. GLib alone, so both GTK
// backends' tests use it.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

namespace ZembraFunctions::testing {

class GLibComplaints {
 public:
  GLibComplaints() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &Fail, nullptr));
  }
  ~GLibComplaints() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  GLibComplaints(const GLibComplaints&) = delete;
  GLibComplaints& operator=(const GLibComplaints&) = delete;

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "Gsk", "GLib", "GLib-GObject"};
  static void Fail(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    ADD_FAILURE() << domain << ": " << message;
  }
  std::vector<guint> ids_;
};

}  // namespace ZembraFunctions::testing
