// The window: title, size, the view packed inside, what plays, keys, and closing.
#include "window/player_window.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include <ZembraFunctions/host/gtk3/gtk3.h>
#include "desktop/capture.h"
#include "command/messages.h"
#include "desktop/playback.h"
#include "analysis/player_visualization.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {
namespace {

namespace gtk3 = ZembraFunctions::host::gtk3;

// Destroys the window on the way out unless it was closed already.
class Window {
 public:
  Window() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  ~Window() {
    if (window_) {
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      gtk_widget_destroy(window_);
    }
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  GtkWidget* get() const { return window_; }

  void Title(const std::string& title) {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }

 private:
  GtkWidget* window_;
};

// A GLib timeout for as long as it lives.
class Every {
 public:
  Every(guint milliseconds, std::function<void()> tick)
      : tick_(std::move(tick)), source_(g_timeout_add(milliseconds, &Every::Tick, this)) {}
  ~Every() { g_source_remove(source_); }
  Every(const Every&) = delete;
  Every& operator=(const Every&) = delete;

 private:
  static gboolean Tick(gpointer data) {
    static_cast<Every*>(data)->tick_();
    return G_SOURCE_CONTINUE;
  }
  std::function<void()> tick_;
  guint source_;
};

// The keys the window answers, by what they do.
struct Keys {
  std::function<void()> pause, next, previous;
};

// The parts both kinds of window share: the view in its widget, the window and its keys.
class Shell {
 public:
  Shell(analysis::Analyser& analyser, const Options& options, const ThemeColors& colors)
      : view_(analyser, options.mode),
        control_(Prepare(view_, options, colors)),
        refit_([this](ZembraFunctions::host::UserControl&) { view_.Fit(view_.Width(), view_.Height()); }) {
    control_.SizeChanged += refit_;
    gtk_window_set_default_size(GTK_WINDOW(window_.get()), options.width, options.height);
    gtk_container_add(GTK_CONTAINER(window_.get()), control_.Widget());
    g_signal_connect(window_.get(), "key-press-event", G_CALLBACK(&Shell::OnKey), this);
    g_signal_connect_swapped(window_.get(), "destroy",
                             G_CALLBACK(+[](gpointer data) { static_cast<gtk3::MessageLoop*>(data)->Quit(); }), &loop_);
  }

  PlayerVisualization& View() { return view_; }
  Window& Frame() { return window_; }
  Keys keys;

  void Run() {
    gtk_widget_show_all(window_.get());
    view_.Start();
    loop_.Run();
  }

 private:
  static PlayerVisualization& Prepare(PlayerVisualization& view, const Options& options, const ThemeColors& colors) {
    view.Colors(colors.fore, colors.back);
    view.Bands(options.bands);
    return view;
  }

  static gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    const std::function<void()>* action = nullptr;
    switch (event->keyval) {
      case GDK_KEY_q:
      case GDK_KEY_Q:
      case GDK_KEY_Escape:
        gtk_widget_destroy(window);
        return TRUE;
      case GDK_KEY_space: action = &self->keys.pause; break;
      case GDK_KEY_n:
      case GDK_KEY_N: action = &self->keys.next; break;
      case GDK_KEY_p:
      case GDK_KEY_P: action = &self->keys.previous; break;
      default: return FALSE;
    }
    if (*action) (*action)();
    return TRUE;
  }

  gtk3::MessageLoop loop_;
  PlayerVisualization view_;
  gtk3::ControlWidget control_;
  ZembraFunctions::host::Delegate<void(ZembraFunctions::host::UserControl&)> refit_;
  Window window_;
};

}  // namespace

void RunWindow(Playlist& playlist, std::unique_ptr<AudioSource> first, const Options& options, const ThemeColors& colors) {
  std::unique_ptr<AudioSource> source;
  std::unique_ptr<Playback> playback;
  // Made for the first file; each next one reformats it as the history starts over.
  analysis::Analyser analyser = MakeAnalyser(first->Name(), first->SampleRate(), options.scale,
                                             [&] { return playback->Position(); });
  SampleHistory history(std::size_t{1} << 17, &analyser);
  Shell shell(analyser, options, colors);
  bool silence_told = options.silent, failure_told = false;

  auto title = [&] {
    std::string text = Printable(source->Name());
    if (playlist.Size() > 1) text += " (" + std::to_string(playlist.Index() + 1) + " of " + std::to_string(playlist.Size()) + ")";
    text += " - zembra-player";
    if (playback->Paused()) text += " - paused";
    if (failure_told) text += " - stopped: " + Printable(playback->Failure()->Reason());
    shell.Frame().Title(text);
  };
  // The sound server is reached in the background: why there is no sound is told once,
  // whenever it is known.
  auto tell_silence = [&] {
    if (silence_told) return;
    if (const std::string why = playback->SilentBecause(); !why.empty()) {
      Report(why + "; playing silently on the wall clock");
      silence_told = true;
    }
  };
  auto play = [&](std::unique_ptr<AudioSource> next) {
    // The old sound stops before the history it fed starts over (the playlist opens only
    // files whose rate the analyser takes).
    playback.reset();
    history.Reset();
    analyser.Reformat(next->SampleRate(), 2);
    source = std::move(next);
    playback = std::make_unique<Playback>(*source, history, options.silent);
    tell_silence();
    failure_told = false;
    title();
  };
  auto step = [&](std::unique_ptr<AudioSource> next) {
    if (next) play(std::move(next));
  };
  shell.keys.pause = [&] {
    playback->Pause(!playback->Paused());
    title();
  };
  shell.keys.next = [&] { step(playlist.Next()); };
  shell.keys.previous = [&] { step(playlist.Previous()); };

  play(std::move(first));
  // A read error is told once, in the form --render uses; the next file follows the end.
  const Every watch(100, [&] {
    tell_silence();
    if (!failure_told && playback->Failure()) {
      Report(playback->Failure()->what());
      failure_told = true;
      title();
    }
    if (playback->Finished()) step(playlist.Next());
  });
  shell.Run();
}

void RunCaptureWindow(LiveCapture& capture, const Options& options, const ThemeColors& colors) {
  // With no position source the newest frame recorded is the one shown.
  analysis::Analyser analyser = MakeAnalyser(capture.Name(), capture.SampleRate(), options.scale);
  const LiveCapture::Tap tap(capture, analyser);
  Shell shell(analyser, options, colors);
  bool stop_told = false;
  auto title = [&] {
    std::string text = Printable(capture.Name()) + " - zembra-player";
    if (capture.Paused()) text += " - paused";
    if (stop_told) text += " - stopped: " + Printable(capture.StoppedBecause());
    shell.Frame().Title(text);
  };
  shell.keys.pause = [&] {
    capture.Pause(!capture.Paused());
    title();
  };
  title();
  const Every watch(100, [&] {
    if (!stop_told && !capture.StoppedBecause().empty()) {
      Report("capture: " + capture.StoppedBecause());
      stop_told = true;
      title();
    }
  });
  shell.Run();
}

}  // namespace ZembraFunctions::player
