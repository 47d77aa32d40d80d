#include "geometry3d/quaternion.h"

#include <cmath>

#include "common/errors.h"

namespace halvane {

Eigen::Matrix3d rotation_matrix(Eigen::Quaterniond& q) {
    q.normalize();
    return q.toRotationMatrix();
}

Eigen::Quaterniond quaternion_from_matrix(const Eigen::Matrix3d& r, double tolerance) {
    Eigen::Matrix3d gram = r * r.transpose();
    if (!((gram - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() <= tolerance))
        throw InvalidValue("回転行列が直交していません");
    if (!(std::fabs(r.determinant() - 1.0) <= tolerance)) throw InvalidValue("回転行列の行列式が 1 ではありません");
    Eigen::Quaterniond q(r);
    q.normalize();
    return q;
}

}  // namespace halvane
