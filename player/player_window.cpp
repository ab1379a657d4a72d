// The window: title, size, the view packed inside, playback, and closing.
#include "player_window.h"

#include <gtk/gtk.h>

#include <ZembraFunctions/host/gtk3/gtk.h>
#include "messages.h"
#include "playback.h"
#include "player_visualization.h"
#include "sample_history.h"

namespace zembra_player {
namespace {

namespace gtk = ZembraFunctions::host::gtk;

// Destroys the window on the way out unless it was closed already.
class Window {
 public:
  Window() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    // GObject nulls window_ when the widget is destroyed, so the destructor can tell a window
    // already closed from one still open.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  ~Window() {
    if (window_) {
      // GObject holds the address of window_, which is about to vanish, so it has to forget it
      // first.
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      gtk_widget_destroy(window_);
    }
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  GtkWidget* get() const { return window_; }
  // Null once the window was destroyed.
  GtkWidget*& Watched() { return window_; }

 private:
  GtkWidget* window_;
};

// A read error ends the sound but not the player: it is told once, in the form --render
// uses on stderr and in the window's title, and the window stays.
class FailureNote {
 public:
  // The error may come from the sound thread, but GTK belongs to the thread running the main loop.
  // Polling every 100 ms from a timer there keeps the title change on that thread.
  FailureNote(const Playback& playback, GtkWidget*& window, std::string title)
      : playback_(playback), window_(window), title_(std::move(title)),
        source_(g_timeout_add(100, &FailureNote::Check, this)) {}
  ~FailureNote() {
    // A timer left running would call Check with a dangling pointer.
    if (source_) g_source_remove(source_);
  }
  FailureNote(const FailureNote&) = delete;
  FailureNote& operator=(const FailureNote&) = delete;

 private:
  static gboolean Check(gpointer data) {
    auto* self = static_cast<FailureNote*>(data);
    const std::optional<AudioError> failure = self->playback_.Failure();
    if (!failure) return G_SOURCE_CONTINUE;
    Report(failure->what());
    if (self->window_) {
      const std::string title = self->title_ + " - stopped: " + Printable(failure->Reason());
      gtk_window_set_title(GTK_WINDOW(self->window_), title.c_str());
    }
    // Returning G_SOURCE_REMOVE destroys the timer, so the destructor must not remove the same id
    // again.
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }

  const Playback& playback_;
  // Refers to the Window's own pointer, so it reads null here too once the window is destroyed.
  GtkWidget*& window_;
  std::string title_;
  guint source_;
};

// Destroying the window fires its "destroy" signal, which RunWindow connects to the loop's Quit.
// TRUE stops further handling of the key.
gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Escape) {
    gtk_widget_destroy(window);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// The order of the locals matters, as they are destroyed in reverse: the timer goes before the
// window and the playback it looks at, the view before the playback its callback asks, and the
// playback, with its thread, before the history it fills.
void RunWindow(AudioSource& source, const Options& options) {
  gtk::MessageLoop loop;
  SampleHistory history;
  Playback playback(source, history, options.silent);
  if (!playback.SilentBecause().empty() && !options.silent)
    Report(playback.SilentBecause() + "; playing silently on the wall clock");

  // The view calls this while the loop runs, on this thread, which is the one Position may be
  // called from.
  PlayerVisualization view(history, [&] { return playback.Position(); }, options.mode);
  view.Colors(options.fore, options.back);
  view.Bands(options.bands);
  gtk::ControlWidget control(view);
  ZembraFunctions::host::Delegate<void(ZembraFunctions::host::UserControl&)> refit(
      [&](ZembraFunctions::host::UserControl&) { view.Fit(view.Width(), view.Height()); });
  control.SizeChanged += refit;

  Window window;
  const std::string title = Printable(source.Name()) + " - zembra-player";
  gtk_window_set_title(GTK_WINDOW(window.get()), title.c_str());
  FailureNote failure_note(playback, window.Watched(), title);
  gtk_window_set_default_size(GTK_WINDOW(window.get()), options.width, options.height);
  gtk_container_add(GTK_CONTAINER(window.get()), control.Widget());
  g_signal_connect(window.get(), "key-press-event", G_CALLBACK(OnKey), nullptr);
  // The swapped connection passes &loop as the handler's first argument. The plus turns the lambda
  // into a plain function pointer, which G_CALLBACK can cast.
  g_signal_connect_swapped(window.get(), "destroy", G_CALLBACK(+[](gpointer data) { static_cast<gtk::MessageLoop*>(data)->Quit(); }),
                           &loop);
  gtk_widget_show_all(window.get());
  view.Start();
  loop.Run();
}

}  // namespace zembra_player
