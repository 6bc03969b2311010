#pragma once
// The favourites page: built from "data/favorite.xml" of the program folder and written to
// "data/favorite.html" each time the favourites pop-up opens. One link per favourite with a delete link beside
// it, under a row of upload and download buttons. Names and addresses come from a file anyone may edit, so
// they are escaped for the page and for the script strings of its links, and only http and https addresses are
// kept; plain names and addresses give the page's bytes unchanged.
#include <string>

// The page text (GB18030) for the favourites file's bytes; a missing, empty or broken file gives the page
// without favourites.
std::string BuildFavoritePageText(const std::string& favoritesXml);

// Reads `<folder>/data/favorite.xml` and writes the page over `<folder>/data/favorite.html`. False when the
// page could not be written (logged); an older page is then left as it was.
bool BuildFavoritePage(const std::wstring& programFolder);

// The page file of the program folder, and its address for the web view: "file://" and the absolute path
// with every byte outside letters, digits, "/-._~" percent-encoded (blanks, '#' and '%' among them).
std::wstring FavoritePagePath(const std::wstring& programFolder);
std::string FileUrlOfPath(const std::wstring& path);
