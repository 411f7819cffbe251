// The adventurer's rig: its skeleton, the idle clip and the walk cycle the
// program measures its ground speed from.
#include <cmath>
#include <cstdio>
#include <vector>

#include "character_parts.h"

// Rest pose, parents first. Joints on the left have x > 0.
const Joint SKELETON[JOINT_COUNT] = {
    {"Hips", -1, {0.0, 0.96, 0.0}},
    {"Torso", HIPS, {0.0, 1.06, -0.005}},
    {"Chest", TORSO, {0.0, 1.26, -0.01}},
    {"Neck", CHEST, {0.0, 1.47, -0.01}},
    {"Head", NECK, {0.0, 1.56, 0.0}},
    {"UpperArm.L", CHEST, {0.185, 1.425, -0.015}},
    {"ForeArm.L", UPPER_ARM_L, {0.225, 1.14, -0.02}},
    {"Hand.L", FORE_ARM_L, {0.262, 0.884, -0.005}},
    {"UpperArm.R", CHEST, {-0.185, 1.425, -0.015}},
    {"ForeArm.R", UPPER_ARM_R, {-0.225, 1.14, -0.02}},
    {"Hand.R", FORE_ARM_R, {-0.262, 0.884, -0.005}},
    {"Thigh.L", HIPS, {0.09, 0.93, 0.0}},
    {"Shin.L", THIGH_L, {0.095, 0.50, 0.01}},
    {"Foot.L", SHIN_L, {0.10, 0.08, -0.01}},
    {"Toe.L", FOOT_L, {0.10, 0.03, 0.11}},
    {"Thigh.R", HIPS, {-0.09, 0.93, 0.0}},
    {"Shin.R", THIGH_R, {-0.095, 0.50, 0.01}},
    {"Foot.R", SHIN_R, {-0.10, 0.08, -0.01}},
    {"Toe.R", FOOT_R, {-0.10, 0.03, 0.11}},
};

V3 position_of(int joint) { return SKELETON[joint].position; }

namespace {

struct Pose {
    V3 position[JOINT_COUNT];
    Quat rotation[JOINT_COUNT];   // model space
};

// Walk cycle: WALK_KEYS intervals at 60 keyframes per second, a foot on the
// ground for STANCE of the cycle, rolling over the heel at the start and the
// ball of the foot at the end.
constexpr int WALK_KEYS = 56;
constexpr double WALK_SPEED = 1.2;     // m/s at the program's 1.75 m height
constexpr double STANCE = 0.57;
constexpr double HEEL_ROLL = 0.07;      // fraction of the cycle on the heel
constexpr double TOE_ROLL = 0.16;       // fraction of the cycle on the ball
constexpr double HEEL_ANGLE = 0.24;     // toe lifted at heel strike, radians
constexpr double TOE_ANGLE = 0.62;      // heel lifted at toe-off, radians
constexpr double STEP_LIFT = 0.07;
constexpr double REACH = 0.985;         // of the leg's length, knee never locks
constexpr double ANKLE_Y = 0.08;
const V3 HEEL_OFFSET = {0.0, -0.08, -0.065};   // ankle to the heel's contact point
const V3 BALL_OFFSET = {0.0, -0.05, 0.12};      // ankle to the toe joint

double hermite(double p0, double p1, double m0, double m1, double s)
{
    double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
}

struct FootPlace {
    V3 ankle;
    double pitch;      // about +X; positive lifts the heel
    double toe_pitch;  // toe joint relative to the foot
};

// Where a foot is at phase phi of its own cycle (0 = heel strike).
FootPlace place_foot(double phi, double x, double stride)
{
    double cycle = WALK_KEYS / 60.0;
    double v = stride / (STANCE * cycle);   // model units per second
    if (phi < STANCE) {
        double z = stride * 0.5 - stride * phi / STANCE + 0.03;
        V3 flat = v3(x, ANKLE_Y, z);
        // While rolling over the heel or the ball the ankle keeps sliding
        // back at the planted rate; only its height and the foot's pitch
        // change, the pitch keeping the heel (or the toe joint) on the ground.
        if (phi < HEEL_ROLL) {
            double a = -HEEL_ANGLE * (1.0 - smoothstep(phi / HEEL_ROLL));
            double y = -HEEL_OFFSET.y * std::cos(a) + HEEL_OFFSET.z * std::sin(a);
            return FootPlace{v3(x, y, z), a, 0.0};
        }
        if (phi > STANCE - TOE_ROLL) {
            double t = (phi - (STANCE - TOE_ROLL)) / TOE_ROLL;
            double a = TOE_ANGLE * std::sqrt(t) * (1.5 - 0.5 * t);
            double y = ANKLE_Y + BALL_OFFSET.y - BALL_OFFSET.y * std::cos(a) + BALL_OFFSET.z * std::sin(a);
            return FootPlace{v3(x, y, z), a, -a};
        }
        return FootPlace{flat, 0.0, 0.0};
    }
    double s = (phi - STANCE) / (1.0 - STANCE);
    FootPlace from = place_foot(STANCE - 1e-9, x, stride);
    FootPlace to = place_foot(0.0, x, stride);
    double swing_time = (1.0 - STANCE) * cycle;
    double m = -v * swing_time;
    double z = hermite(from.ankle.z, to.ankle.z, m, m, s);
    double y = from.ankle.y + (to.ankle.y - from.ankle.y) * smoothstep(s) + STEP_LIFT * std::pow(std::sin(PI * s), 1.3);
    double pitch = from.pitch + (to.pitch - from.pitch) * smoothstep(s);
    double toe = from.toe_pitch * (1.0 - smoothstep(s / 0.4));
    // Keep the boot clear of the ground while it swings through.
    Quat rf = quat_axis_angle(v3(1, 0, 0), pitch);
    Quat rt = quat_mul(rf, quat_axis_angle(v3(1, 0, 0), toe));
    double low = std::fmin(rotate(rf, HEEL_OFFSET).y, rotate(rf, BALL_OFFSET).y - 0.028);
    low = std::fmin(low, rotate(rf, BALL_OFFSET).y + rotate(rt, v3(0, -0.02, 0.085)).y);
    double clearance = 0.02 * std::sin(PI * s);
    double lowest = y + low;
    if (lowest < clearance) y += clearance - lowest;
    return FootPlace{v3(x, y, z), pitch, toe};
}

// The knee of a two-bone leg reaching from hip to target, bending toward pole.
V3 solve_knee(V3 hip, V3 target, double l1, double l2, V3 pole)
{
    V3 d = sub(target, hip);
    double dist = length(d);
    double max_reach = (l1 + l2) * 0.99999;
    if (dist > max_reach) dist = max_reach;
    V3 e = normalize(d);
    V3 p = normalize(sub(pole, scale(e, dot(pole, e))));
    double a = (l1 * l1 - l2 * l2 + dist * dist) / (2.0 * dist);
    double h = std::sqrt(std::fmax(l1 * l1 - a * a, 0.0));
    return add(add(hip, scale(e, a)), scale(p, h));
}

// The rotation turning a rest bone (pointing along rest_dir, facing +Z) to
// point along dir with its front toward forward.
Quat aim(V3 rest_dir, V3 dir, V3 forward)
{
    auto basis = [](V3 along, V3 front) {
        V3 y = scale(normalize(along), -1.0);
        V3 z = normalize(sub(front, scale(y, dot(front, y))));
        V3 x = cross(y, z);
        return quat_from_basis(x, y, z);
    };
    return quat_mul(basis(dir, forward), quat_conjugate(basis(rest_dir, v3(0, 0, 1))));
}

// Every joint's model-space position from the parents' rotations.
void place_children(Pose& pose, int first)
{
    for (int j = first; j < JOINT_COUNT; j++) {
        int p = SKELETON[j].parent;
        if (p < 0) continue;
        pose.position[j] = add(pose.position[p], rotate(pose.rotation[p], sub(SKELETON[j].position, SKELETON[p].position)));
    }
}

Pose rest_pose()
{
    Pose pose;
    for (int j = 0; j < JOINT_COUNT; j++) {
        pose.position[j] = SKELETON[j].position;
        pose.rotation[j] = quat_identity();
    }
    return pose;
}

double leg_length(int thigh)
{
    return length(sub(position_of(thigh + 1), position_of(thigh))) + length(sub(position_of(thigh + 2), position_of(thigh + 1)));
}

struct WalkFrame {
    double hips_x, yaw;
    FootPlace feet[2];   // left, right
};

WalkFrame walk_frame(double phi, double stride)
{
    WalkFrame f;
    f.yaw = -0.10 * std::cos(2.0 * PI * phi);
    f.hips_x = 0.022 * std::sin(2.0 * PI * (phi + 0.25 - STANCE * 0.5));
    f.feet[0] = place_foot(phi, position_of(FOOT_L).x, stride);
    f.feet[1] = place_foot(std::fmod(phi + 0.5, 1.0), position_of(FOOT_R).x, stride);
    return f;
}

Quat yaw_pitch(double yaw, double pitch)
{
    return quat_mul(quat_axis_angle(v3(0, 1, 0), yaw), quat_axis_angle(v3(1, 0, 0), pitch));
}

Pose walk_pose(const WalkFrame& f, double phi, double hips_y)
{
    Pose pose = rest_pose();
    pose.position[HIPS] = v3(f.hips_x, hips_y, 0.0);
    pose.rotation[HIPS] = quat_axis_angle(v3(0, 1, 0), f.yaw);
    double bob = std::cos(4.0 * PI * phi);
    pose.rotation[TORSO] = yaw_pitch(0.1 * f.yaw, 0.05);
    pose.rotation[CHEST] = yaw_pitch(-0.7 * f.yaw, 0.07);
    pose.rotation[NECK] = yaw_pitch(-0.3 * f.yaw, -0.02);
    pose.rotation[HEAD] = yaw_pitch(0.0, -0.05 + 0.015 * bob);
    place_children(pose, TORSO);

    // Legs by inverse kinematics onto the placed feet.
    for (int side = 0; side < 2; side++) {
        int thigh = side == 0 ? THIGH_L : THIGH_R;
        const FootPlace& foot = f.feet[side];
        V3 hip = pose.position[thigh];
        V3 rest_knee = position_of(thigh + 1), rest_ankle = position_of(thigh + 2);
        double l1 = length(sub(rest_knee, position_of(thigh)));
        double l2 = length(sub(rest_ankle, rest_knee));
        V3 pole = rotate(pose.rotation[HIPS], v3(0.0, 0.0, 1.0));
        V3 knee = solve_knee(hip, foot.ankle, l1, l2, pole);
        pose.rotation[thigh] = aim(sub(rest_knee, position_of(thigh)), sub(knee, hip), pole);
        pose.position[thigh + 1] = add(hip, rotate(pose.rotation[thigh], sub(rest_knee, position_of(thigh))));
        V3 ankle_dir = sub(foot.ankle, pose.position[thigh + 1]);
        pose.rotation[thigh + 1] = aim(sub(rest_ankle, rest_knee), ankle_dir, pole);
        pose.position[thigh + 2] = add(pose.position[thigh + 1], rotate(pose.rotation[thigh + 1], sub(rest_ankle, rest_knee)));
        pose.rotation[thigh + 2] = quat_axis_angle(v3(1, 0, 0), foot.pitch);
        pose.rotation[thigh + 3] = quat_mul(pose.rotation[thigh + 2], quat_axis_angle(v3(1, 0, 0), foot.toe_pitch));
    }

    // Arms swing against the legs: the left arm leads when the right foot does.
    for (int side = 0; side < 2; side++) {
        int upper = side == 0 ? UPPER_ARM_L : UPPER_ARM_R;
        double own = side == 0 ? phi : std::fmod(phi + 0.5, 1.0);
        double swing = -std::cos(2.0 * PI * (own - 0.04));      // -1 back, +1 forward
        double forward = 0.06 + 0.34 * swing;
        double bend = 0.22 + 0.22 * (swing + 1.0) * 0.5;
        Quat chest = pose.rotation[CHEST];
        double out = (side == 0 ? 1.0 : -1.0) * 0.05;
        pose.rotation[upper] = quat_mul(chest, quat_mul(quat_axis_angle(v3(0, 0, 1), out), quat_axis_angle(v3(1, 0, 0), -forward)));
        pose.rotation[upper + 1] = quat_mul(pose.rotation[upper], quat_axis_angle(v3(1, 0, 0), -bend));
        pose.rotation[upper + 2] = quat_mul(pose.rotation[upper + 1], quat_axis_angle(v3(1, 0, 0), -0.1));
    }
    place_children(pose, UPPER_ARM_L);
    return pose;
}

// Highest hips that let every foot reach its place with the knee unlocked.
double hips_ceiling(const WalkFrame& f)
{
    double ceiling = 10.0;
    Quat q = quat_axis_angle(v3(0, 1, 0), f.yaw);
    for (int side = 0; side < 2; side++) {
        int thigh = side == 0 ? THIGH_L : THIGH_R;
        V3 offset = rotate(q, sub(position_of(thigh), position_of(HIPS)));
        V3 hip = v3(f.hips_x + offset.x, 0.0, offset.z);
        V3 ankle = f.feet[side].ankle;
        double reach = REACH * leg_length(thigh);
        double dx = ankle.x - hip.x, dz = ankle.z - hip.z;
        double h = ankle.y + std::sqrt(std::fmax(reach * reach - dx * dx - dz * dz, 0.0)) - offset.y;
        ceiling = std::fmin(ceiling, h);
    }
    return ceiling;
}

// Times of keyframes 0 .. keys at exactly the single-precision instants the
// loader samples (k / 60.0f), plus half a frame more: the loader counts
// (int)(last time * 60) + 1 keyframes, so keys + 1 of them, and its last
// keyframe then falls inside the final interval instead of past its end.
std::vector<float> key_times(int keys)
{
    std::vector<float> times;
    for (int k = 0; k <= keys; k++) times.push_back(float(k) / 60.0f);
    times.push_back(float((keys + 0.5) / 60.0));
    return times;
}

void store_pose(Clip& clip, const Pose& pose)
{
    std::vector<Quat> local(JOINT_COUNT);
    for (int j = 0; j < JOINT_COUNT; j++) {
        int p = SKELETON[j].parent;
        local[j] = p < 0 ? pose.rotation[j] : quat_mul(quat_conjugate(pose.rotation[p]), pose.rotation[j]);
        local[j] = quat_normalize(local[j]);
        if (local[j].w < 0.0) local[j] = Quat{-local[j].x, -local[j].y, -local[j].z, -local[j].w};
    }
    clip.rotations.push_back(local);
    clip.root_translations.push_back(pose.position[HIPS]);
}

}  // namespace

Clip make_walk(double model_height)
{
    // The stride that gives WALK_SPEED once the model is scaled to 1.75 m.
    double cycle = WALK_KEYS / 60.0;
    double stride = WALK_SPEED * model_height / 1.75 * STANCE * cycle;

    std::vector<WalkFrame> frames;
    std::vector<double> ceiling;
    for (int k = 0; k <= WALK_KEYS + 1; k++) {
        double phi = std::fmod(double(k) / WALK_KEYS, 1.0);
        frames.push_back(walk_frame(phi, stride));
        ceiling.push_back(hips_ceiling(frames.back()));
    }
    // The hips ride a smooth wave, lowest in double support, under the ceiling.
    const double BOB = 0.035;
    double support = (STANCE - 0.5) * 0.5;
    double top = 10.0;
    for (int k = 0; k < WALK_KEYS; k++) {
        double phi = double(k) / WALK_KEYS;
        double w = (1.0 + std::cos(4.0 * PI * (phi - support))) * 0.5;
        top = std::fmin(top, ceiling[k] - 0.004 + BOB * w);
    }
    Clip clip;
    clip.name = "Armature|Walk";
    clip.times = key_times(WALK_KEYS);
    for (int k = 0; k <= WALK_KEYS + 1; k++) {
        double phi = std::fmod(k / double(WALK_KEYS), 1.0);
        if (k == WALK_KEYS + 1) phi = 0.5 / WALK_KEYS;   // the extra half frame
        WalkFrame f = k == WALK_KEYS + 1 ? walk_frame(phi, stride) : frames[k];
        double w = (1.0 + std::cos(4.0 * PI * (phi - support))) * 0.5;
        store_pose(clip, walk_pose(f, phi, top - BOB * w));
    }
    std::fprintf(stderr, "pelvora-assetgen: walk stride %.3f, hips %.3f..%.3f (rest %.3f)\n", stride, top - BOB, top, position_of(HIPS).y);
    return clip;
}

Clip make_idle()
{
    const int KEYS = 120;
    Clip clip;
    clip.name = "Armature|Idle";
    clip.times = key_times(KEYS);
    for (int k = 0; k <= KEYS + 1; k++) {
        double phi = (k == KEYS + 1 ? 0.5 : double(k)) / KEYS;
        double breath = std::sin(2.0 * PI * phi);
        Pose pose = rest_pose();
        pose.position[HIPS] = position_of(HIPS);
        pose.rotation[CHEST] = yaw_pitch(0.0, 0.02 * breath);
        pose.rotation[NECK] = pose.rotation[CHEST];
        pose.rotation[HEAD] = yaw_pitch(0.08 * std::sin(2.0 * PI * phi + 0.5), -0.015 * breath);
        for (int side = 0; side < 2; side++) {
            int upper = side == 0 ? UPPER_ARM_L : UPPER_ARM_R;
            double sway = 0.03 * std::sin(2.0 * PI * phi + side * 1.3);
            pose.rotation[upper] = quat_mul(pose.rotation[CHEST], quat_axis_angle(v3(1, 0, 0), -sway));
            pose.rotation[upper + 1] = quat_mul(pose.rotation[upper], quat_axis_angle(v3(1, 0, 0), -0.12));
            pose.rotation[upper + 2] = pose.rotation[upper + 1];
        }
        store_pose(clip, pose);
    }
    return clip;
}
