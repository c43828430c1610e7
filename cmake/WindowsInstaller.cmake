# Makes the Windows installer from a staged installation (cmake --install --strip into STAGE):
# lists every staged file for the installer and, in reverse, for the uninstaller, so that the
# uninstaller removes exactly what was installed, adds up their size for Apps, and runs makensis
# over packaging/windows/karvelin.nsi. packaging/windows/CMakeLists.txt runs it (target
# windows-installer).
#   cmake -DMAKENSIS=... -DNSI=... -DSTAGE=... -DOUTFILE=... -DVERSION=X.Y.Z -DICON=...
#         -DHOMEPAGE=... -P WindowsInstaller.cmake
foreach(variable MAKENSIS NSI STAGE OUTFILE VERSION ICON HOMEPAGE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WindowsInstaller.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${STAGE}" LIST_DIRECTORIES false "${STAGE}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "nothing staged in ${STAGE}")
endif()

set(install_lines "")
set(remove_lines "")
set(check_lines "")
set(folders "")
set(size 0)
set(current_folder "none yet")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder STREQUAL current_folder)
    string(REPLACE "/" "\\" windows_folder "\\${folder}")
    if(NOT folder)
      set(windows_folder "")
    endif()
    string(APPEND install_lines "  SetOutPath \"$INSTDIR${windows_folder}\"\n")
    set(current_folder "${folder}")
  endif()
  string(REPLACE "/" "\\" windows_file "${file}")
  string(APPEND install_lines "  File \"${STAGE}/${file}\"\n")
  string(PREPEND remove_lines "  Delete \"$INSTDIR\\${windows_file}\"\n")
  # A file that cannot be opened for writing (a program that runs) cannot be removed either.
  string(APPEND check_lines "  \${If} \${FileExists} \"$INSTDIR\\${windows_file}\"\n"
         "    ClearErrors\n    FileOpen $9 \"$INSTDIR\\${windows_file}\" a\n"
         "    \${If} \${Errors}\n      StrCpy $8 \"${windows_file}\"\n    \${Else}\n"
         "      FileClose $9\n    \${EndIf}\n  \${EndIf}\n")
  # Every folder above the file, removed after their files, deepest first.
  while(folder)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  file(SIZE "${STAGE}/${file}" bytes)
  math(EXPR size "${size} + ${bytes}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND remove_lines "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
# Apps shows the size in KiB; the uninstaller itself adds some 50 KiB.
math(EXPR size_kb "(${size} + 1023) / 1024 + 50")

get_filename_component(nsh "${OUTFILE}.files.nsh" ABSOLUTE)
file(WRITE "${nsh}"
     "; Made by cmake/WindowsInstaller.cmake from ${STAGE}\n"
     "!define KARVELIN_SIZE_KB ${size_kb}\n"
     "!macro KarvelinInstallFiles\n${install_lines}  SetOutPath \"$INSTDIR\"\n!macroend\n"
     "!macro KarvelinRemoveFiles\n${remove_lines}!macroend\n"
     "; Sets $8 to a file that is in use, or to \"\" when every one can be removed.\n"
     "!macro KarvelinFindFileInUse\n  StrCpy $8 \"\"\n${check_lines}!macroend\n")

set(defines -DVERSION=${VERSION} -DOUTFILE=${OUTFILE} -DICON=${ICON} -DFILES=${nsh}
            -DLICENSE=${STAGE}/LICENSE.txt -DHOMEPAGE=${HOMEPAGE})
string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" version3 "${VERSION}")
list(APPEND defines -DVERSION4=${version3}.0)
if(EXISTS "${STAGE}/karvelin.exe")
  list(APPEND defines -DWINDOW -DMAIN_EXE=karvelin.exe)
else()
  list(APPEND defines -DMAIN_EXE=karvelin-matrix.exe)
endif()
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD ${defines} "${NSI}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed (${result})")
endif()
