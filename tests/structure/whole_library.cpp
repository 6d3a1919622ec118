// Linked with every object of one system folder's library and only the libraries below it: the
// build of this program fails when the folder calls into a folder above.
int main() {
    return 0;
}
