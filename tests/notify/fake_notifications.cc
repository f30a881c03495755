// A stand-in for the desktop's notification server on a private session
// bus: owns org.freedesktop.Notifications, answers GetCapabilities and
// GetServerInformation, and records every Notify call as one line of RECORD:
//   Notify<TAB>app<TAB>icon<TAB>summary<TAB>body<TAB>actions,comma,separated<TAB>urgency
// (line breaks of the body as "\n"). While the file RECORD.click exists it
// answers each notification that has a "default" action with
// ActionInvoked(id, "default") to its sender, as a click does; then, or
// otherwise, it closes the notification (NotificationClosed) after a moment.
// While RECORD.forge exists, another program on the bus sends that click
// instead (its own connection, straight to the sender), and the server
// closes the notification unclicked. Prints "ready" on stdout
// once the name is owned.
//
// Usage: fake_notifications RECORD
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "</interface></node>";

const char* g_record = nullptr;
guint32 g_next_id = 41;

struct Pending {
  GDBusConnection* bus;
  std::string sender;
  guint32 id;
  bool click;
  bool forge;
};

// A click sent by a connection that does not own the server's name.
void ForgeClick(const Pending& p) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return;
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (other == nullptr) return;
  g_dbus_connection_emit_signal(other, p.sender.c_str(), "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", p.id, "default"),
                                nullptr);
  g_dbus_connection_flush_sync(other, nullptr, nullptr);
  g_object_unref(other);
}

std::string OneLine(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
  return out;
}

gboolean Answer(gpointer data) {
  auto* p = static_cast<Pending*>(data);
  if (p->forge) {
    ForgeClick(*p);
    g_usleep(300 * 1000);  // the forged click is there well before the close
  }
  if (p->click) {
    g_dbus_connection_emit_signal(p->bus, p->sender.c_str(), "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", p->id, "default"), nullptr);
  }
  g_dbus_connection_emit_signal(p->bus, p->sender.c_str(), "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "NotificationClosed",
                                g_variant_new("(uu)", p->id, p->click ? 2u : 3u), nullptr);
  g_object_unref(p->bus);
  delete p;
  return G_SOURCE_REMOVE;
}

void RecordNotify(GVariant* parameters, bool* has_default) {
  const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  GVariantIter* actions = nullptr;
  GVariant* hints = nullptr;
  gint32 timeout = 0;
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                &timeout);
  std::string action_list;
  const gchar* action = nullptr;
  while (g_variant_iter_next(actions, "&s", &action)) {
    if (!action_list.empty()) action_list += ',';
    action_list += action;
    if (g_str_equal(action, "default")) *has_default = true;
  }
  g_variant_iter_free(actions);
  guchar urgency = 255;
  g_variant_lookup(hints, "urgency", "y", &urgency);
  g_variant_unref(hints);
  FILE* out = std::fopen(g_record, "a");
  if (out == nullptr) return;
  std::fprintf(out, "Notify\t%s\t%s\t%s\t%s\t%s\t%u\n", app, icon, summary, OneLine(body).c_str(),
               action_list.c_str(), urgency);
  std::fclose(out);
}

void OnCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_str_equal(method, "Notify")) {
    bool has_default = false;
    RecordNotify(parameters, &has_default);
    const guint32 id = g_next_id++;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    const bool click = g_file_test((std::string(g_record) + ".click").c_str(), G_FILE_TEST_EXISTS);
    const bool forge = g_file_test((std::string(g_record) + ".forge").c_str(), G_FILE_TEST_EXISTS);
    auto* p = new Pending{G_DBUS_CONNECTION(g_object_ref(bus)), sender, id, has_default && click && !forge,
                          has_default && forge};
    g_timeout_add(200, Answer, p);
  } else if (g_str_equal(method, "GetCapabilities")) {
    const gchar* caps[] = {"actions", "body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (g_str_equal(method, "GetServerInformation")) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "korvu", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void OnBus(GDBusConnection* bus, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_node_info_unref(info);
}

void OnName(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void OnLost(GDBusConnection*, const gchar*, gpointer) { std::exit(1); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_record = argv[1];
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, OnBus, OnName,
                 OnLost, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
