# Run by CPack while it stages the .deb: Debian wants the licence under the name "copyright".
# A plain `cmake --install` keeps it as LICENSE only.
if(CPACK_GENERATOR STREQUAL "DEB" AND EXISTS "${CPACK_RESOURCE_FILE_LICENSE}")
  # file(INSTALL) puts DESTDIR, the staging directory, in front by itself.
  file(INSTALL "${CPACK_RESOURCE_FILE_LICENSE}"
       DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}"
       RENAME copyright)
endif()
