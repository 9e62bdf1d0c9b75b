# The resources of the user interface, appended to OSKIVA_RESOURCES by
# updater/res/CMakeLists.txt.

set(OSKIVA_PRODUCT_NAME "Oskiva FW-Updater" CACHE INTERNAL "The product name of the version resource and the manifest")
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.txt.in
               ${CMAKE_CURRENT_BINARY_DIR}/version.txt @ONLY NEWLINE_STYLE UNIX)

set(_oskiva_res ${CMAKE_CURRENT_LIST_DIR})
list(APPEND OSKIVA_RESOURCES
  "STRINGS:1:${_oskiva_res}/strings/strings.txt"
  "DIALOG:100:${_oskiva_res}/dialogs/about.dlg"
  "DIALOG:200:${_oskiva_res}/dialogs/main.dlg"
  "DIALOG:201:${_oskiva_res}/dialogs/licence.dlg"
  "DIALOG:202:${_oskiva_res}/dialogs/progress.dlg"
  "HTML:130:${_oskiva_res}/licence/license-en.utf16.txt"
  "HTML:10130:${_oskiva_res}/licence/license-ja.utf16.txt"
  "HTML:20130:${_oskiva_res}/licence/license-zh-cn.utf16.txt"
  "ICON:128:${_oskiva_res}/icon/oskiva-fw-updater.ico"
  "VERSION:1:${CMAKE_CURRENT_BINARY_DIR}/version.txt"
)
unset(_oskiva_res)
