#include "platform/message_box.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/runtime.h"

namespace {

// The few GTK 3 and GLib entry points the dialog needs, declared here so that
// tavrel builds, and runs, where no GTK is installed.
struct GtkWidget;
struct GdkDisplay;
struct GdkMonitor;
struct GdkRectangle {
  int x, y, width, height;
};
struct GList {
  void* data;
  GList* next;
  GList* prev;
};
using gboolean = int;
constexpr int GTK_POLICY_AUTOMATIC = 1;
constexpr int GTK_POLICY_NEVER = 2;
constexpr int GTK_RESPONSE_OK = -5;
constexpr int GTK_DIALOG_MODAL = 1;
constexpr int GTK_MESSAGE_ERROR = 3;
constexpr int GTK_BUTTONS_OK = 1;
constexpr int GTK_ICON_SIZE_DIALOG = 6;
constexpr int G_LOG_WRITER_HANDLED = 1;
using GLogWriterFunc = int (*)(int, const void*, size_t, void*);
using GLogFunc = void (*)(const char*, int, const char*, void*);

struct Gtk {
  void (*g_log_set_writer_func)(GLogWriterFunc, void*, void (*)(void*));
  GLogFunc (*g_log_set_default_handler)(GLogFunc, void*);
  char* (*g_utf8_make_valid)(const char*, long);
  void (*g_free)(void*);
  void (*gtk_disable_setlocale)();
  gboolean (*gtk_init_check)(int*, char***);
  GtkWidget* (*gtk_message_dialog_new)(void*, int, int, int, const char*, ...);
  void (*gtk_window_set_title)(GtkWidget*, const char*);
  GtkWidget* (*gtk_image_new_from_icon_name)(const char*, int);
  void (*gtk_message_dialog_set_image)(GtkWidget*, GtkWidget*);
  void (*gtk_widget_show)(GtkWidget*);
  int (*gtk_dialog_run)(GtkWidget*);
  void (*gtk_widget_destroy)(GtkWidget*);
  gboolean (*gtk_events_pending)();
  gboolean (*gtk_main_iteration)();
  // For a message too tall for the screen (GTK 3.22 on); without them the
  // dialog shows the whole text.
  bool can_scroll;
  GdkDisplay* (*gdk_display_get_default)();
  GdkMonitor* (*gdk_display_get_primary_monitor)(GdkDisplay*);
  GdkMonitor* (*gdk_display_get_monitor)(GdkDisplay*, int);
  void (*gdk_monitor_get_workarea)(GdkMonitor*, GdkRectangle*);
  GtkWidget* (*gtk_message_dialog_get_message_area)(GtkWidget*);
  GList* (*gtk_container_get_children)(GtkWidget*);
  void (*g_list_free)(GList*);
  void (*gtk_widget_get_preferred_width)(GtkWidget*, int*, int*);
  void (*gtk_widget_get_preferred_height_for_width)(GtkWidget*, int, int*, int*);
  void* (*g_object_ref)(void*);
  void (*g_object_unref)(void*);
  void (*gtk_container_remove)(GtkWidget*, GtkWidget*);
  void (*gtk_container_add)(GtkWidget*, GtkWidget*);
  void (*gtk_box_pack_start)(GtkWidget*, GtkWidget*, gboolean, gboolean, unsigned);
  GtkWidget* (*gtk_scrolled_window_new)(void*, void*);
  void (*gtk_scrolled_window_set_policy)(GtkWidget*, int, int);
  void (*gtk_scrolled_window_set_min_content_height)(GtkWidget*, int);
  void (*gtk_scrolled_window_set_propagate_natural_width)(GtkWidget*, gboolean);
  void (*gtk_scrolled_window_set_overlay_scrolling)(GtkWidget*, gboolean);
  GtkWidget* (*gtk_dialog_get_widget_for_response)(GtkWidget*, int);
  void (*gtk_widget_grab_focus)(GtkWidget*);
};

// GTK 3 with every entry point the dialog needs, or null: loaded once, never
// unloaded. The ones for scrolling may be missing.
const Gtk* LoadGtk() {
  static Gtk gtk;
  static void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  static const bool complete =
      library && Resolve(library, "g_log_set_writer_func", gtk.g_log_set_writer_func) &&
      Resolve(library, "g_log_set_default_handler", gtk.g_log_set_default_handler) &&
      Resolve(library, "g_utf8_make_valid", gtk.g_utf8_make_valid) &&
      Resolve(library, "g_free", gtk.g_free) &&
      Resolve(library, "gtk_disable_setlocale", gtk.gtk_disable_setlocale) &&
      Resolve(library, "gtk_init_check", gtk.gtk_init_check) &&
      Resolve(library, "gtk_message_dialog_new", gtk.gtk_message_dialog_new) &&
      Resolve(library, "gtk_window_set_title", gtk.gtk_window_set_title) &&
      Resolve(library, "gtk_image_new_from_icon_name", gtk.gtk_image_new_from_icon_name) &&
      Resolve(library, "gtk_message_dialog_set_image", gtk.gtk_message_dialog_set_image) &&
      Resolve(library, "gtk_widget_show", gtk.gtk_widget_show) &&
      Resolve(library, "gtk_dialog_run", gtk.gtk_dialog_run) &&
      Resolve(library, "gtk_widget_destroy", gtk.gtk_widget_destroy) &&
      Resolve(library, "gtk_events_pending", gtk.gtk_events_pending) &&
      Resolve(library, "gtk_main_iteration", gtk.gtk_main_iteration);
  static const bool can_scroll =
      complete && Resolve(library, "gdk_display_get_default", gtk.gdk_display_get_default) &&
      Resolve(library, "gdk_display_get_primary_monitor", gtk.gdk_display_get_primary_monitor) &&
      Resolve(library, "gdk_display_get_monitor", gtk.gdk_display_get_monitor) &&
      Resolve(library, "gdk_monitor_get_workarea", gtk.gdk_monitor_get_workarea) &&
      Resolve(library, "gtk_message_dialog_get_message_area", gtk.gtk_message_dialog_get_message_area) &&
      Resolve(library, "gtk_container_get_children", gtk.gtk_container_get_children) &&
      Resolve(library, "g_list_free", gtk.g_list_free) &&
      Resolve(library, "gtk_widget_get_preferred_width", gtk.gtk_widget_get_preferred_width) &&
      Resolve(library, "gtk_widget_get_preferred_height_for_width",
              gtk.gtk_widget_get_preferred_height_for_width) &&
      Resolve(library, "g_object_ref", gtk.g_object_ref) &&
      Resolve(library, "g_object_unref", gtk.g_object_unref) &&
      Resolve(library, "gtk_container_remove", gtk.gtk_container_remove) &&
      Resolve(library, "gtk_container_add", gtk.gtk_container_add) &&
      Resolve(library, "gtk_box_pack_start", gtk.gtk_box_pack_start) &&
      Resolve(library, "gtk_scrolled_window_new", gtk.gtk_scrolled_window_new) &&
      Resolve(library, "gtk_scrolled_window_set_policy", gtk.gtk_scrolled_window_set_policy) &&
      Resolve(library, "gtk_scrolled_window_set_min_content_height",
              gtk.gtk_scrolled_window_set_min_content_height) &&
      Resolve(library, "gtk_scrolled_window_set_propagate_natural_width",
              gtk.gtk_scrolled_window_set_propagate_natural_width) &&
      Resolve(library, "gtk_scrolled_window_set_overlay_scrolling",
              gtk.gtk_scrolled_window_set_overlay_scrolling) &&
      Resolve(library, "gtk_dialog_get_widget_for_response", gtk.gtk_dialog_get_widget_for_response) &&
      Resolve(library, "gtk_widget_grab_focus", gtk.gtk_widget_grab_focus);
  gtk.can_scroll = can_scroll;
  return complete ? &gtk : nullptr;
}

int DropLog(int, const void*, size_t, void*) { return G_LOG_WRITER_HANDLED; }
void DropMessage(const char*, int, const char*, void*) {}

// Standard error pointed at /dev/null while the toolkit runs: GTK and the
// libraries under it (accessibility bus, themes, portals) print warnings of
// their own that the user did not ask for.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// A person may be there to see a dialog: a display is named and standard
// error does not go to a terminal, which would already show the message.
bool DialogWanted() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return ((x11 && *x11) || (wayland && *wayland)) && !isatty(STDERR_FILENO);
}

// The height that the message's text may take: half the screen's work area,
// which leaves room for the icon, the button and the window's frame.
int TextHeightLimit(const Gtk& gtk) {
  GdkDisplay* display = gtk.gdk_display_get_default();
  if (!display) return 0;
  GdkMonitor* monitor = gtk.gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gtk.gdk_display_get_monitor(display, 0);
  if (!monitor) return 0;
  GdkRectangle area{};
  gtk.gdk_monitor_get_workarea(monitor, &area);
  return area.height / 2;
}

// Puts the dialog's text into a scrolled box of `limit` pixels when it needs
// more; a text that fits is left as the dialog lays it out.
void ScrollWhenTooTall(const Gtk& gtk, GtkWidget* dialog, int limit) {
  if (limit <= 0) return;
  GtkWidget* area = gtk.gtk_message_dialog_get_message_area(dialog);
  GList* children = gtk.gtk_container_get_children(area);
  // The first child is the label with the text.
  GtkWidget* label = children ? static_cast<GtkWidget*>(children->data) : nullptr;
  gtk.g_list_free(children);
  if (!label) return;
  int minimum = 0, width = 0, height = 0;
  gtk.gtk_widget_get_preferred_width(label, &minimum, &width);
  gtk.gtk_widget_get_preferred_height_for_width(label, width, &minimum, &height);
  if (height <= limit) return;

  GtkWidget* scrolled = gtk.gtk_scrolled_window_new(nullptr, nullptr);
  gtk.gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk.gtk_scrolled_window_set_min_content_height(scrolled, limit);
  // As wide as the text would be without it, and a scroll bar that is always
  // there, so that a reader sees there is more.
  gtk.gtk_scrolled_window_set_propagate_natural_width(scrolled, 1);
  gtk.gtk_scrolled_window_set_overlay_scrolling(scrolled, 0);
  gtk.g_object_ref(label);
  gtk.gtk_container_remove(area, label);
  gtk.gtk_container_add(scrolled, label);
  gtk.g_object_unref(label);
  gtk.gtk_box_pack_start(area, scrolled, 1, 1, 0);
  gtk.gtk_widget_show(scrolled);
  // The box could take the focus first; Return must still mean OK.
  GtkWidget* ok = gtk.gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK);
  if (ok) gtk.gtk_widget_grab_focus(ok);
}

// Shows the modal error dialog and returns once it is dismissed; returns at
// once when GTK is missing or cannot reach the display.
void ShowDialog(const std::string& text, const std::string& caption) {
  // No accessibility bus to look for: its absence is only ever a warning.
  setenv("NO_AT_BRIDGE", "1", 0);
  const QuietStandardError quiet;
  const Gtk* gtk = LoadGtk();
  if (!gtk) return;
  gtk->g_log_set_writer_func(DropLog, nullptr, nullptr);
  gtk->g_log_set_default_handler(DropMessage, nullptr);
  gtk->gtk_disable_setlocale();
  if (!gtk->gtk_init_check(nullptr, nullptr)) return;

  char* message = gtk->g_utf8_make_valid(LinesEndedByLf(text).c_str(), -1);
  GtkWidget* dialog = gtk->gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                  GTK_BUTTONS_OK, "%s", message);
  gtk->g_free(message);
  if (!dialog) return;
  gtk->gtk_window_set_title(dialog, caption.c_str());
  // GTK 3 shows no icon for the message type on its own.
  GtkWidget* icon = gtk->gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk->gtk_message_dialog_set_image(dialog, icon);
  gtk->gtk_widget_show(icon);
  if (gtk->can_scroll) ScrollWhenTooTall(*gtk, dialog, TextHeightLimit(*gtk));
  gtk->gtk_dialog_run(dialog);
  gtk->gtk_widget_destroy(dialog);
  while (gtk->gtk_events_pending()) gtk->gtk_main_iteration();
}

}  // namespace

std::string LinesEndedByLf(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += '\n';
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string ConsoleMessage(const std::string& text, const std::string& caption) {
  return caption + '\n' + LinesEndedByLf(text) + '\n';
}

int MessageBoxW(void*, const std::string& text, const std::string& caption, unsigned) {
  const std::string message = ConsoleMessage(text, caption);
  WriteAll(STDERR_FILENO, message.data(), message.size());  // nowhere else to tell
  if (DialogWanted()) ShowDialog(text, caption);
  return IDOK;
}
