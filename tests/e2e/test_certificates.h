// Certificates for the https tests, made at test time with the openssl command line: a private
// CA, server certificates it signs, and self-signed ones nobody trusts.
#pragma once

#include <string>

namespace tulmo::e2e {

struct IssuedCertificate {
    std::string certificateFile; // PEM
    std::string keyFile;         // PEM, unencrypted
};

class TestCertificates {
public:
    // Makes the CA in folder (which must exist). Throws std::runtime_error when openssl fails.
    explicit TestCertificates(std::string folder);

    // The CA's certificate, for the agent's CaFile.
    const std::string &caFile() const { return m_caFile; }
    // A server certificate signed by the CA, for subjectAltName (e.g. "IP:127.0.0.1").
    IssuedCertificate issue(const std::string &name, const std::string &subjectAltName) const;
    // A self-signed server certificate for subjectAltName: no CA vouches for it.
    IssuedCertificate selfSigned(const std::string &name, const std::string &subjectAltName) const;

private:
    std::string m_folder;
    std::string m_caFile;
    std::string m_caKey;
};

} // namespace tulmo::e2e
