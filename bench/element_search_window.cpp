// A GTK window with a chosen number of accessible nodes, for the element-search benchmark and
// for the test that the fast search answers what a full capture answers: rows of a label, an
// entry holding text, a button and a check button, with a spin button (a Value) every tenth
// row, and a list view and a multi-line text view at the end.
//   bench_element_search_window ROWS TITLE
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_element_search_window ROWS TITLE\n", stderr);
        return 2;
    }
    const int rows = std::atoi(argv[1]);
    g_set_prgname("norvalesk-element-search-window");
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[2]);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_add(GTK_CONTAINER(scrolled), column);

    for (int row = 0; row < rows; ++row) {
        const std::string number = std::to_string(row);
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_box_pack_start(GTK_BOX(line), gtk_label_new(("Petição n.º " + number).c_str()), FALSE, FALSE, 0);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), ("valor do campo " + number).c_str());
        atk_object_set_name(gtk_widget_get_accessible(entry), ("Campo " + number).c_str());
        gtk_box_pack_start(GTK_BOX(line), entry, FALSE, FALSE, 0);
        GtkWidget* button = gtk_button_new_with_label(("Abrir " + number).c_str());
        atk_object_set_description(gtk_widget_get_accessible(button), ("Abre a ação " + number).c_str());
        gtk_box_pack_start(GTK_BOX(line), button, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(line), gtk_check_button_new_with_label(("Marcar " + number).c_str()), FALSE, FALSE, 0);
        if (row % 10 == 0) gtk_box_pack_start(GTK_BOX(line), gtk_spin_button_new_with_range(0, 1000, 1), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), line, FALSE, FALSE, 0);
    }
    // A list whose rows its view makes on demand (it manages its descendants).
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int row = 0; row < 3; ++row)
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, ("Linha da tabela " + std::to_string(row)).c_str(), -1);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(list), -1, "Coluna", gtk_cell_renderer_text_new(), "text",
                                                0, nullptr);
    gtk_box_pack_start(GTK_BOX(column), list, FALSE, FALSE, 0);

    GtkWidget* text = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "Parecer final\nsegunda linha", -1);
    gtk_box_pack_start(GTK_BOX(column), text, FALSE, FALSE, 0);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
