# Run by CPack after it made the Windows zip: writes beside it the manifests that scoop and winget
# install it from, with the version, the zip's address and its SHA-256 filled in.
#   scoop:  velnor.json
#   winget: Velnor.CLI.yaml (version), Velnor.CLI.installer.yaml, Velnor.CLI.locale.en-US.yaml
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
list(LENGTH CPACK_PACKAGE_FILES zip_count)
if(NOT zip_count EQUAL 1)
  message(FATAL_ERROR "Expected one zip to write the package manifests for, got: ${CPACK_PACKAGE_FILES}")
endif()
set(zip ${CPACK_PACKAGE_FILES})
get_filename_component(zip_name ${zip} NAME)
# The zip is still in CPack's working folder; it is copied to the package folder afterwards.
set(out ${CPACK_PACKAGE_DIRECTORY})
file(SHA256 ${zip} sha256)
string(TOUPPER ${sha256} sha256_upper)
set(version ${CPACK_PACKAGE_VERSION})
set(folder ${CPACK_PACKAGE_FILE_NAME})
string(REGEX REPLACE "/+$" "" base "${CPACK_VELNOR_DOWNLOAD_BASE_URL}")
set(url "${base}/${zip_name}")
set(description "${CPACK_VELNOR_DESCRIPTION}")

file(WRITE ${out}/velnor.json "{
    \"version\": \"${version}\",
    \"description\": \"${description}\",
    \"homepage\": \"${base}\",
    \"license\": \"MIT\",
    \"architecture\": {
        \"64bit\": {
            \"url\": \"${url}\",
            \"hash\": \"${sha256}\",
            \"extract_dir\": \"${folder}\"
        }
    },
    \"bin\": \"velnor.exe\"
}
")

set(identifier Velnor.CLI)
set(manifest_version 1.6.0)
file(WRITE ${out}/${identifier}.yaml "PackageIdentifier: ${identifier}
PackageVersion: ${version}
DefaultLocale: en-US
ManifestType: version
ManifestVersion: ${manifest_version}
")
file(WRITE ${out}/${identifier}.installer.yaml "PackageIdentifier: ${identifier}
PackageVersion: ${version}
InstallerType: zip
NestedInstallerType: portable
NestedInstallerFiles:
- RelativeFilePath: ${folder}\\velnor.exe
  PortableCommandAlias: velnor
Installers:
- Architecture: x64
  InstallerUrl: ${url}
  InstallerSha256: ${sha256_upper}
ManifestType: installer
ManifestVersion: ${manifest_version}
")
file(WRITE ${out}/${identifier}.locale.en-US.yaml "PackageIdentifier: ${identifier}
PackageVersion: ${version}
PackageLocale: en-US
Publisher: the velnor authors
PackageName: Velnor CLI
License: MIT
ShortDescription: ${description}
Moniker: velnor
ManifestType: defaultLocale
ManifestVersion: ${manifest_version}
")
message(STATUS "Package manifests for ${zip_name} (SHA-256 ${sha256}) written to ${out}")
