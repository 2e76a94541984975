// Makes the current user's "Root" store trust one CA, for the HTTPS tests under Wine.
//   trust_ca CA_FILE
// CA_FILE holds one certificate, PEM or DER. Certificates of the same subject already in the
// store are removed first: the loopback servers make a new test CA under the same name at every
// start, and the prefix would otherwise keep one more of them per run. Exit code 0 when the CA
// is in the store, 1 on a failure (printed), 2 on usage.

#include <windows.h>
// After <windows.h>, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// DER as it stands; PEM decoded from its BEGIN/END lines.
bool DecodeCertificate(const std::string& file, std::vector<BYTE>& der) {
  if (file.find("-----BEGIN") == std::string::npos) {
    der.assign(file.begin(), file.end());
    return !der.empty();
  }
  DWORD size = 0;
  if (!CryptStringToBinaryA(file.data(), static_cast<DWORD>(file.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  der.resize(size);
  return CryptStringToBinaryA(file.data(), static_cast<DWORD>(file.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
         size > 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "trust_ca: %s (error 0x%08lx)\n", what, GetLastError());
  return 1;
}

bool RemoveSameSubject(HCERTSTORE store, PCCERT_CONTEXT certificate) {
  // Deleting frees the context, so every search starts over from the top.
  while (PCCERT_CONTEXT old =
             CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                        &certificate->pCertInfo->Subject, nullptr)) {
    if (!CertDeleteCertificateFromStore(old))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_ca CA_FILE\n");
    return 2;
  }
  std::string file;
  std::vector<BYTE> der;
  if (!ReadFile(argv[1], file))
    return Fail("cannot read the CA file");
  if (!DecodeCertificate(file, der))
    return Fail("no certificate in the CA file");
  PCCERT_CONTEXT certificate =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (certificate == nullptr)
    return Fail("the CA file holds no valid certificate");
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  int result = 0;
  if (store == nullptr) {
    result = Fail("cannot open the Root store");
  } else if (!RemoveSameSubject(store, certificate)) {
    result = Fail("cannot remove an earlier CA of the same subject");
  } else if (!CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_REPLACE_EXISTING,
                                               nullptr)) {
    result = Fail("cannot add the CA to the Root store");
  } else if (!CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr)) {
    // Wine writes the registry store only when it is committed or its last reference goes,
    // and a deleted certificate keeps one reference to it.
    result = Fail("cannot write the Root store");
  }
  if (store != nullptr)
    CertCloseStore(store, 0);
  CertFreeCertificateContext(certificate);
  return result;
}
