# CPack: `cpack -G DEB` in a build directory configured with -DCMAKE_INSTALL_PREFIX=/usr makes
# karvelin_<version>_<arch>.deb. scripts/package-test.sh builds, checks and installs it.
# In the Windows cross build, `cpack` makes the portable karvelin-<version>-windows-x86_64.zip;
# the installer is the target windows-installer (packaging/windows).

# One version: the Debian changelog's top entry must name the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog karvelin_changelog_top LIMIT_COUNT 1)
if(NOT karvelin_changelog_top MATCHES "^karvelin \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${karvelin_changelog_top}\"; "
                      "add an entry for version ${PROJECT_VERSION}")
endif()

set(CPACK_PACKAGE_NAME karvelin)
set(CPACK_PACKAGE_VENDOR "The Karvelin developers")
set(CPACK_PACKAGE_CONTACT "The Karvelin developers <developers@karvelin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Library dependencies come from dpkg-shlibdeps (dpkg-dev). What the window loads at run time is
# named here: Qt's platform plugins, the window's font, and Qt's translations of its dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KARVELIN_WINDOW)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Karvelin reads a BMP picture and writes it as a text matrix: one line per
pixel row, each pixel's value followed by a separator of the user's choice.
A value is the colour as a decimal number, in HTML notation, or scaled onto
a range from 0 to N, rounded or as a decimal fraction; the picture can be
turned into grey levels first.
.
The package holds the window (German texts), which shows the picture and
the editable matrix and saves it as a text file, and the command-line tool
karvelin-matrix, which writes the same matrix for scripts and large
pictures, from PNG, JPEG, TIFF, GIF, WebP and Netpbm pictures too, one
colour channel at a time if wanted, and in the form that numpy, Octave,
MATLAB, R and spreadsheets read; and karvelin-bitmap, which turns a matrix
back into a picture.")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "karvelin-${PROJECT_VERSION}-windows-x86_64")
endif()

include(CPack)
