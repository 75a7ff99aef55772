/* A window with one text entry, for typing into through the input method. Prints "mapped" once
 * the window is on screen, "focused" once the entry has the keyboard focus, "text=<contents>"
 * after every change and "preedit=<composition>" whenever the input method's composition changes,
 * flushed at once. The first argument, when given, is the program's name, which
 * GTK capitalises into the window's X11 class ("code" → "Code"), so that a test can make the window
 * look like another application; the second is the entry's text to start with, with the caret
 * after it. */
#include <gtk/gtk.h>
#include <stdio.h>

static void on_changed(GtkEditable* editable, gpointer data) {
    (void)data;
    printf("text=%s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
    fflush(stdout);
}

static void on_preedit_changed(GtkEntry* entry, gchar* preedit, gpointer data) {
    (void)entry;
    (void)data;
    printf("preedit=%s\n", preedit);
    fflush(stdout);
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    printf("mapped\n");
    fflush(stdout);
    return FALSE;
}

static gboolean on_focus_in(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    printf("focused\n");
    fflush(stdout);
    return FALSE;
}

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '\0') g_set_prgname(argv[1]);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "tavo-entry");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 60);
    gtk_window_move(GTK_WINDOW(window), 100, 100);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    if (argc > 2) {
        gtk_entry_set_text(GTK_ENTRY(entry), argv[2]);
        gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    }
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(entry, "preedit-changed", G_CALLBACK(on_preedit_changed), NULL);
    g_signal_connect(entry, "focus-in-event", G_CALLBACK(on_focus_in), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_main();
    return 0;
}
