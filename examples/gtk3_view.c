/* A GTK 3 window from C99: a GtkBuilder file places a ZfControlView and sets its properties,
 * and the program feeds the view's own control from an analyser, pushing a generated chord
 * into it as 16-bit PCM. Prints each band count picked from the view's menu. */
#include <ZembraFunctions/host/gtk3/control_view.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>

static const char ui[] =
    "<interface>"
    "  <object class='GtkWindow' id='window'>"
    "    <property name='title'>ZembraFunctions from C</property>"
    "    <property name='default-width'>640</property>"
    "    <property name='default-height'>200</property>"
    "    <child>"
    "      <object class='ZfControlView' id='view'>"
    "        <property name='bands'>64</property>"
    "        <property name='fore-color'>#40c8ff</property>"
    "        <property name='back-color'>#101018</property>"
    "        <property name='scale'>log</property>"
    "      </object>"
    "    </child>"
    "  </object>"
    "</interface>";

enum { RATE = 44100, BLOCK = RATE / 50 };

/* Every 20 ms, the next 20 ms of a chord that swells and fades twice a second. */
static gboolean push_block(gpointer view) {
  static int16_t pcm[2 * BLOCK];
  static long frame;
  for (int i = 0; i < BLOCK; ++i, ++frame) {
    const double t = (double)frame / RATE, swell = 0.5 + 0.5 * cos(2 * G_PI * 2 * t);
    const double left = 0.3 * sin(2 * G_PI * 220 * t) + 0.2 * swell * sin(2 * G_PI * 1760 * t);
    const double right = 0.3 * sin(2 * G_PI * 330 * t) + 0.2 * swell * sin(2 * G_PI * 5280 * t);
    pcm[2 * i] = (int16_t)lround(left * 32767);
    pcm[2 * i + 1] = (int16_t)lround(right * 32767);
  }
  zf_control_view_push_pcm(ZF_CONTROL_VIEW(view), ZF_SAMPLE_FORMAT_S16, (const guint8*)pcm, sizeof pcm);
  return G_SOURCE_CONTINUE;
}

static void on_bands(GObject* view, GParamSpec* pspec, gpointer data) {
  (void)pspec;
  (void)data;
  printf("bands: %d\n", zf_control_view_get_bands(ZF_CONTROL_VIEW(view)));
}

int main(void) {
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "zf-example-gtk3-c: cannot open a display\n");
    return 1;
  }
  GtkBuilder* builder = gtk_builder_new_from_string(ui, -1);
  GtkWidget* window = GTK_WIDGET(gtk_builder_get_object(builder, "window"));
  ZfControlView* view = ZF_CONTROL_VIEW(gtk_builder_get_object(builder, "view"));
  ZfAnalyser* analyser = zf_analyser_new(RATE, 2);
  zf_control_view_attach_analyser(view, analyser);
  zf_analyser_unref(analyser); /* the view keeps a reference of its own */
  g_signal_connect(view, "notify::bands", G_CALLBACK(on_bands), NULL);
  g_timeout_add(1000 * BLOCK / RATE, push_block, view);

  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  gtk_widget_show_all(window);
  g_object_unref(builder); /* GTK holds the window until it closes */
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
