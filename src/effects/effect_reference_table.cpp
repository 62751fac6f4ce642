// effect_reference_table.cpp - the reference entries, one per keyword, in
// keyword order. Kept in step with the readers by the effect reference test.
#include "effects/effect_reference.h"

namespace {

// The shared empty value list. Its first entry already has a null name, so a walk that stops at
// the null name finds nothing, and the effect publishes only the common localtime and amount. The
// beam, bloom, clear and other entries without values of their own point here.
const SEffectValue kNoValues[] = {{nullptr, nullptr, nullptr}};
// The shared empty key list, used by the chain, grid, group and motionblur entries. Its first key
// is already null, so a walk over it reads nothing and those effects are documented by the common
// keys alone.
const SEffectKey kNoKeys[] = {{nullptr, nullptr, nullptr, nullptr}};

// --- skeletal ---------------------------------------------------------------
const SEffectKey kAnimModel[] = {
    {"mesh", "effect", "", "the md5mesh effect whose mesh is skinned"},
    {"scale", "float", "1", "uniform scale of the root"},
    {"rotation", "vec3", "(0 0 0)", "root rotation in turns about y, x, z"},
    {"layer#", "line", "", "layer0, layer1, ...: an md5anim path, a time and a weight (each a number or a value path); read until a number is missing"},
    {nullptr, nullptr, nullptr, nullptr}};
// An empty name marks the main value, the one a path naming only the effect resolves to. So an
// object's model key can name an animmodel effect directly, without a value name after a dot.
const SEffectValue kAnimModelValues[] = {{"", "model", "the skinned mesh, for an object to draw"}, {nullptr, nullptr, nullptr}};

// The layer# pattern stands for layer0, layer1 and so on. EffectKeyMatches lets this one entry
// cover every numbered layer a script writes, so adding layers to a script needs no new entries
// here.
const SEffectKey kBones[] = {
    {"scale", "float", "1", "uniform scale of the root"},
    {"rotation", "vec3", "(0 0 0)", "root rotation in turns about y, x, z"},
    {"transform", "path", "", "matrix placing the skeleton"},
    {"layer#", "line", "", "layer0, layer1, ...: an md5anim path, a time and a weight (each a number or a value path)"},
    {"mesh", "effect", "", "the md5mesh effect whose skeleton is animated"},
    {"shadermesh", "path", "", "the shadermesh effect that draws the skinned mesh on the graphics card"},
    {nullptr, nullptr, nullptr, nullptr}};
// Three named values and no main one, so other effects must spell the value name after the
// effect's name. For example, walker.bonestrans for a bones effect named walker. velocity is how
// far the transform moved since the last frame.
const SEffectValue kBonesValues[] = {{"skelinst", "skeleton", "the animated skeleton instance"},
                                     {"bonestrans", "matrix", "the transform of this frame"},
                                     {"velocity", "vec3", "the transform's move since the last frame"},
                                     {nullptr, nullptr, nullptr}};

// shadermesh works together with bones. Here mesh gives the md5mesh effect to draw and shader
// gives the skinning program, while a bones effect finds this effect through its own shadermesh
// key.
const SEffectKey kShaderMesh[] = {
    {"mesh", "effect", "", "the md5mesh effect to draw"},
    {"shader", "path", "", "the skinning program (a shader effect)"},
    {nullptr, nullptr, nullptr, nullptr}};
// The main value is the effect itself, typed shadermesh. This is what a bones effect's shadermesh
// path resolves to.
const SEffectValue kShaderMeshValues[] = {{"", "shadermesh", "itself, for a bones effect"}, {nullptr, nullptr, nullptr}};

// By default the animation loops; ONCE plays it a single time. shift is spread over the frames and
// added to the root's path, so a walk cycle that stays in place advances by the shift.
const SEffectKey kMD5Anim[] = {
    {"animationfile", "file", "", "the .md5anim file"},
    {"shift", "vec3", "(0 0 0)", "spread over the frames and added to the root's path (walks in place become walks)"},
    {"flags", "text", "", "ONCE plays the animation once instead of looping"},
    {nullptr, nullptr, nullptr, nullptr}};
// The animation is the main value. Layer lines of animmodel and bones, and a jointemitter's
// animseq, can therefore name the md5anim effect alone.
const SEffectValue kMD5AnimValues[] = {{"", "animation", "the animation"}, {nullptr, nullptr, nullptr}};

// binarymeshfile is a cache. When that file opens it is read instead of meshfile; otherwise it is
// written from the parsed meshfile. A script that gives both keys therefore pays for parsing the
// text only the first time.
const SEffectKey kMD5Mesh[] = {
    {"meshfile", "file", "", "the .md5mesh text file"},
    {"binarymeshfile", "file", "", "a binary cache of the mesh: read when it opens, else written from meshfile"},
    {nullptr, nullptr, nullptr, nullptr}};
// There is no main value. The mesh and its bind-pose skeleton are published under the names
// md5mesh and skeleton, so a path to them must include the value name.
const SEffectValue kMD5MeshValues[] = {{"md5mesh", "mesh", "the mesh"}, {"skeleton", "skeleton", "its bind-pose skeleton"},
                                       {nullptr, nullptr, nullptr}};

// --- trails and particles ----------------------------------------------------
const SEffectKey kBeam[] = {
    {"transform", "path", "", "matrix whose translation the beam's head follows"},
    {"scale", "float", "0", "width of the ribbon"},
    {"color", "colour", "(0 1 0 1)", "colour of the ribbon"},
    {nullptr, nullptr, nullptr, nullptr}};

// sceneobjects is a block of two-word lines. Each line pairs a scene effect with one object of its
// scene, and every line gives one spark the path it follows.
const SEffectKey kCracklePath[] = {
    {"texture", "path", "", "texture of the sparks"},
    {"color", "colour", "(0 1 0 1)", "colour of the sparks"},
    {"sceneobjects", "block", "", "lines \"scene object\": a scene effect's name and an object of its scene whose path a spark follows"},
    {nullptr, nullptr, nullptr, nullptr}};

// Nested keys are written with dots along their block path, and * in attractors.*.positionmodifier
// lets one entry cover both gravity and ball blocks. The two limits work together. maxparticles is
// capped at 1,000,000 on its own, and maxparticles x size x size at 100,000. With the defaults
// that product is 100 x 1 x 1 = 100. With size 2 the pool can hold at most 25,000 particles,
// because 25,000 x 2 x 2 = 100,000.
const SEffectKey kParticles[] = {
    {"texture", "path", "", "texture of each particle square"},
    {"transform", "path", "", "matrix of the system; empty: the view matrix"},
    {"extratransform", "path", "", "matrix multiplied after the transform"},
    {"maxparticles", "int", "100", "pool size, at most 1,000,000 (see Limits)"},
    {"particlespersec", "float", "10", "emission rate"},
    {"size", "float", "1", "side of a particle square; maxparticles x size x size at most 100,000 (see Limits)"},
    {"blendinmod", "float", "1", "seconds a particle takes to fade in"},
    {"attractors", "block", "", "blocks \"gravity {\" (force) or \"ball {\" (position, force, falloff) pulling the particles"},
    {"attractors.gravity.force", "vec3", "(0 0 0)", "a pull in one direction, per second"},
    {"attractors.ball.position", "vec3", "(0 0 0)", "centre of a ball's pull"},
    {"attractors.ball.force", "vec3", "(0 0 0)", "its x is the ball's strength"},
    {"attractors.ball.falloff", "float", "0", "how fast a ball's pull fades with distance"},
    {"attractors.*.positionmodifier", "path", "", "matrix moving the attractor"},
    {"emitter", "block", "", "the emitter: where and how particles are born (keys below)"},
    {"emitter.position", "vec3", "(0 0 0)", "birth place"},
    {"emitter.positionmodifier", "path", "", "matrix whose translation moves the birth place"},
    {"emitter.lifetime", "float", "5", "seconds a particle lives"},
    {"emitter.lifetimemodifier", "float", "1", "random spread of the lifetime"},
    {"emitter.posmodifier", "vec3", "(0 0 0)", "random spread of the birth place"},
    {"emitter.basevelocity", "vec3", "(0 0 0)", "velocity at birth"},
    {"emitter.velmodifier", "vec3", "(0 0 0)", "random spread of the velocity"},
    {"emitter.rotspeed", "float", "0", "spin of a particle"},
    {"emitter.rotspeedmodifier", "float", "0", "random spread of the spin"},
    {"emitter.color", "colour", "(1 1 1 1)", "particle colour"},
    {"jointemitter", "block", "", "an emitter on a joint of an animated skeleton: the emitter's keys and the three below"},
    {"jointemitter.position", "vec3", "(0 0 0)", "as emitter"},
    {"jointemitter.positionmodifier", "path", "", "as emitter"},
    {"jointemitter.lifetime", "float", "5", "as emitter"},
    {"jointemitter.lifetimemodifier", "float", "1", "as emitter"},
    {"jointemitter.posmodifier", "vec3", "(0 0 0)", "as emitter"},
    {"jointemitter.basevelocity", "vec3", "(0 0 0)", "as emitter"},
    {"jointemitter.velmodifier", "vec3", "(0 0 0)", "as emitter"},
    {"jointemitter.rotspeed", "float", "0", "as emitter"},
    {"jointemitter.rotspeedmodifier", "float", "0", "as emitter"},
    {"jointemitter.color", "colour", "(1 1 1 1)", "as emitter"},
    {"jointemitter.joint", "text", "", "name of the joint particles are born at"},
    {"jointemitter.bones", "effect", "", "the bones effect whose skeleton holds the joint"},
    {"jointemitter.animseq", "path", "", "the md5anim effect whose joint list gives the joint's number"},
    {nullptr, nullptr, nullptr, nullptr}};

// --- frame and view ----------------------------------------------------------
const SEffectKey kBloom[] = {
    {"factor", "float", "1", "glow strength"},
    {"factorfrom", "path", "", "number that replaces factor every frame"},
    {"factormodifyer", "path", "", "number that multiplies the factor every frame"},
    {nullptr, nullptr, nullptr, nullptr}};

// The camera's keys are published back as values with the same names. Other effects can therefore
// read a camera's planes and fov without repeating them in their own blocks.
const SEffectKey kCamera[] = {
    {"transform", "path", "", "matrix of the camera (a scene's camera, say)"},
    {"nearplane", "float", "1", "near clipping plane"},
    {"farplane", "float", "100", "far clipping plane"},
    {"fov", "float", "90", "field of view in degrees"},
    {nullptr, nullptr, nullptr, nullptr}};
// transform and pos are the view and position derived from the transform key. They are the matrix
// and point that ray-tracing effects such as metaballs read through their camera key.
const SEffectValue kCameraValues[] = {{"nearplane", "float", "as read"}, {"farplane", "float", "as read"},
                                      {"fov", "float", "as read"},       {"transform", "matrix", "the camera's view"},
                                      {"pos", "vec3", "the camera's position"}, {nullptr, nullptr, nullptr}};

// Like most colour keys in this table, color defaults to (0 1 0 1), opaque green in (r g b a)
// order.
const SEffectKey kClear[] = {
    {"color", "colour", "(0 1 0 1)", "the colour the frame is cleared to"},
    {nullptr, nullptr, nullptr, nullptr}};

// The * key stands for any line name, because each line's first word is the colour's own name.
// When a name is given twice, the first colour is kept and the later line has no effect.
const SEffectKey kPalette[] = {
    {"*", "line", "", "every line \"name (r g b a)\" adds a colour that colour keys name; the first of a name wins"},
    {nullptr, nullptr, nullptr, nullptr}};

// The light has no strength or range of its own. An object that names it supplies those through
// its lightintensity and lightrange keys.
const SEffectKey kLight[] = {
    {"transform", "path", "", "matrix whose translation is the light's position"},
    {nullptr, nullptr, nullptr, nullptr}};
// lightpos is the translation of the transform key. An object reads it through its light key.
const SEffectValue kLightValues[] = {{"lightpos", "vec3", "the light's position"}, {nullptr, nullptr, nullptr}};

// The axes are drawn red for x, green for y and blue for z, which makes a matrix visible while
// placing things. The effect publishes no value.
const SEffectKey kNullObj[] = {
    {"transform", "path", "", "matrix whose axes are drawn (red x, green y, blue z)"},
    {nullptr, nullptr, nullptr, nullptr}};

// Positions are in a 640 x 480 screen measured from the top-left. Start (320 240) with size (320
// 240) covers the bottom-right quarter. alphacontrol multiplies the base alpha; pointing it at a
// group's amount fades the picture in, reaching half the base alpha halfway through the group's
// span.
const SEffectKey kPicture[] = {
    {"start", "vec2", "(0 0)", "top-left corner in the 640 x 480 screen"},
    {"size", "vec2", "(0 0)", "width and height"},
    {"color", "colour", "(0 1 0 1)", "colour and base alpha"},
    {"texture", "path", "", "texture drawn (a texture effect's name); untextured when empty"},
    {"alphacontrol", "path", "", "number that multiplies the alpha every frame (a fade: group.amount)"},
    {nullptr, nullptr, nullptr, nullptr}};

// One file holds both the vertex and fragment parts of the program.
const SEffectKey kShader[] = {
    {"shaderfile", "file", "", "the GLSL program file (vertex and fragment parts)"},
    {nullptr, nullptr, nullptr, nullptr}};
// The program is the main value. It is what a shadermesh's shader key and a model material's
// shader key name.
const SEffectValue kShaderValues[] = {{"", "program", "the program"}, {nullptr, nullptr, nullptr}};

// --- groups ------------------------------------------------------------------
const SEffectKey kTimedChain[] = {
    {"part", "line", "", "\"part NAME START A B\": the child named NAME starts at START (seconds); A and B are read and kept"},
    {nullptr, nullptr, nullptr, nullptr}};

// --- scenes and models -------------------------------------------------------
const SEffectKey kScene[] = {
    {"file", "file", "", "the LightWave scene (.lws)"},
    {"timescale", "float", "1", "scene seconds per show second"},
    {"timeoffset", "float", "0", "added to the local time before scaling"},
    {nullptr, nullptr, nullptr, nullptr}};
// Values marked * take their names from the scene file, so they cannot be listed one by one. As
// the entry states, a camera named Camera appears as camera.transform. Objects and master channels
// appear under their own names, as a matrix or a float.
const SEffectValue kSceneValues[] = {{"sceneobj", "scene", "the scene, for effects that follow its paths"},
                                     {"*.transform", "matrix", "each camera's view (a camera named Camera as camera.transform)"},
                                     {"*.pos", "vec3", "each camera's position"},
                                     {"*", "matrix or float", "each object's matrix and each master channel's value, by its name"},
                                     {nullptr, nullptr, nullptr}};

// The materials block holds one sub-block per mesh name, matched by the * of materials.*.color and
// its siblings. blend and zwrite are ints used as switches. Their defaults, 0 and 1, give opaque
// meshes that write depth.
const SEffectKey kModel[] = {
    {"modelfile", "file", "", "the LightWave object (.lwo); a cache file.bin is written beside it"},
    {"materials", "block", "", "blocks named after meshes of the object, holding the keys below"},
    {"materials.*.color", "colour", "(0 1 0 1)", "mesh colour"},
    {"materials.*.texture", "path", "", "mesh texture"},
    {"materials.*.shader", "path", "", "mesh program"},
    {"materials.*.blend", "int", "0", "1 blends the mesh by its alpha"},
    {"materials.*.zwrite", "int", "1", "0 leaves the depth buffer alone"},
    {nullptr, nullptr, nullptr, nullptr}};
// The model is the main value, which an object's model key names.
const SEffectValue kModelValues[] = {{"", "model", "the model"}, {nullptr, nullptr, nullptr}};

// lightintensity is a path, so a light's strength can follow any published number. lightrange, by
// contrast, is a fixed float.
const SEffectKey kObject[] = {
    {"transform", "path", "", "matrix placing the model"},
    {"model", "path", "", "model drawn (a model or animmodel effect)"},
    {"light", "effect", "", "light effect lighting it"},
    {"lightintensity", "path", "", "number giving the light's strength"},
    {"lightrange", "float", "5", "reach of the light"},
    {nullptr, nullptr, nullptr, nullptr}};

// The road follows the object named by lwobject inside the scene effect named by sceneobj, so the
// two keys must refer to the same scene. numsegs is capped at 4,096.
const SEffectKey kDestructoRoad[] = {
    {"sceneobj", "effect", "", "the scene effect holding the road's path"},
    {"lwobject", "text", "", "the object of that scene whose path the road follows"},
    {"numsegs", "int", "8", "road segments, at most 4,096"},
    {"cubewidth", "float", "1", "width of a road cube"},
    {"cubeheight", "float", "1", "height of a road cube"},
    {"destructoffset", "float", "0", "seconds the crumbling runs behind the path"},
    {"accamount", "float", "1", "fall acceleration"},
    {"falllifetime", "float", "5", "seconds a falling cube lives"},
    {"colorfixcube", "colour", "(0.2 0.2 0.2 1)", "cubes still in place"},
    {"colordyncube", "colour", "(0.2 0.2 0.2 1)", "falling cubes"},
    {"colorline", "colour", "(1 0.5 0.2 1)", "the edge lines"},
    {nullptr, nullptr, nullptr, nullptr}};

// numtravelers defaults to 0, so the edges glow without travellers unless a count is given. The
// count can be at most 100,000.
const SEffectKey kLineMesh[] = {
    {"meshfile", "file", "", "the LightWave object whose edges are drawn (a .linemesh cache is written beside it)"},
    {"color", "colour", "(0 1 0 1)", "line colour"},
    {"transform", "path", "", "matrix placing the mesh"},
    {"numtravelers", "int", "0", "lights wandering the edges, at most 100,000"},
    {nullptr, nullptr, nullptr, nullptr}};

// Exactly three ball transforms are read, transform0 to transform2. camera names a camera effect
// whose published view the balls are traced in.
const SEffectKey kMetaBalls[] = {
    {"transform0", "path", "", "matrix whose translation is the first ball's centre"},
    {"transform1", "path", "", "the second ball's"},
    {"transform2", "path", "", "the third ball's"},
    {"camera", "effect", "", "camera effect whose view the balls are traced in"},
    {nullptr, nullptr, nullptr, nullptr}};

// --- MIDI --------------------------------------------------------------------
const SEffectKey kMidiSync[] = {
    {"file", "file", "", "the MIDI file whose notes drive the values"},
    {nullptr, nullptr, nullptr, nullptr}};
// Before any note plays, note holds the first note. float divides note by 255, so the highest
// note, 127, gives about 0.498 and float never reaches 1.
const SEffectValue kMidiSyncValues[] = {{"", "midisync", "itself, for midicubes"},
                                        {"note", "int", "the last note played (0-127; the first note before any)"},
                                        {"float", "float", "note / 255"},
                                        {nullptr, nullptr, nullptr}};

// midistarttime and midiendtime bound the notes shown, with the end excluded. With 0 and 10, a
// note at 10 seconds is left out. colors lines hold literal (r g b a) vectors, unlike gitstext's
// textcolors, which name palette entries.
const SEffectKey kMidiCubes[] = {
    {"midisync", "path", "", "the midisync effect whose notes move the cubes"},
    {"pingoffset", "vec3", "(0 10 0)", "kept for scripts; not used"},
    {"arrayscene", "effect", "", "scene effect holding the row's path"},
    {"arraypath", "text", "", "object of that scene whose path lays out the row"},
    {"cubemodel", "path", "", "model drawn as each cube"},
    {"cubescale", "float", "1", "scale of each cube"},
    {"midistarttime", "float", "0", "first MIDI second of the notes shown"},
    {"midiendtime", "float", "0", "end of the notes shown (exclusive)"},
    {"timeshift", "float", "0", "added to the local time before notes are compared"},
    {"colors", "block", "", "lines each holding one colour (r g b a) the cubes light up in"},
    {nullptr, nullptr, nullptr, nullptr}};

// --- text --------------------------------------------------------------------
const SEffectKey kGitsText[] = {
    {"textcolors", "block", "", "lines each naming a palette colour; each greet takes one at random"},
    {"timeperletter", "float", "5", "seconds per letter"},
    {"lettersizex", "float", "5", "glyph width"},
    {"lettersizey", "float", "4", "glyph height"},
    {"posradius", "float", "5", "radius of the random placement"},
    {"closest", "float", "2", "least distance between greets"},
    {"timescale", "float", "1", "divides greet start times on the path"},
    {"color", "colour", "(1 1 1 0.5)", "colour of the rings"},
    {"velocity", "vec3", "(0 0 0)", "drift"},
    {"baserot", "vec3", "(0 0 0)", "base rotation in turns"},
    {"velocitymodifier", "float", "0", "random spread of the drift"},
    {"texture", "path", "", "font texture (a gitstexture effect)"},
    {"ringmodel", "path", "", "model of the printing ring"},
    {"ringshader", "path", "", "program of the ring"},
    {"position", "path", "", "matrix applied to every greet"},
    {"generatepath", "effect", "", "scene effect whose object path hosts the greets"},
    {"generateobject", "text", "", "that object"},
    {"pathradius", "float", "5", "kept for scripts; not used"},
    {"text", "block", "", "lines each holding one greet (a quoted string) of at most 1,024 letters"},
    {nullptr, nullptr, nullptr, nullptr}};

// writersound is a path from the show folder, unlike the other file keys, which are under data/.
// Each script line types one screen line. With timeperletter 0.1, the six letters of READY. take
// 0.6 seconds.
const SEffectKey kMonitor[] = {
    {"noisecolor", "colour", "(0 1 0 1)", "colour of the screen noise"},
    {"textcolor", "colour", "(0 1 0 1)", "colour of the text"},
    {"timeperletter", "float", "0.1", "seconds per typed letter"},
    {"writersound", "file", "", "sound played per letter (a path from the show folder, not under data/)"},
    {"script", "block", "", "lines of a word and a quoted text (line \"READY.\"): the text typed, one screen line each; a line with the word alone is empty"},
    {nullptr, nullptr, nullptr, nullptr}};
// The screen is the main value, a texture. A picture's texture key or a model material's texture
// key can therefore show it.
const SEffectValue kMonitorValues[] = {{"", "texture", "the screen, for a picture or a model"}, {nullptr, nullptr, nullptr}};

// --- textures ----------------------------------------------------------------
const SEffectKey kTexture[] = {
    {"texturefile", "file", "", "the image (TGA, PNG or JPEG)"},
    {nullptr, nullptr, nullptr, nullptr}};
// This list is also used by the cubemap and generatedcubemap entries, whose main value is likewise
// a texture.
const SEffectValue kTextureValues[] = {{"", "texture", "the texture"}, {nullptr, nullptr, nullptr}};

// The type is text rather than file because the image comes from the show folder, not from data/.
const SEffectKey kGitsTexture[] = {
    {"texturefile", "text", "", "the image, from the show folder (not under data/); drawn with nearest filtering"},
    {nullptr, nullptr, nullptr, nullptr}};
// Besides the texture as main value, the image is published by name for gitstext to read.
const SEffectValue kGitsTextureValues[] = {{"", "texture", "the texture"}, {"image", "image", "its image, for gitstext"},
                                           {nullptr, nullptr, nullptr}};

// There are six face files, one per axis direction. No face has a default.
const SEffectKey kCubeMap[] = {
    {"posx", "file", "", "the +x face"}, {"negx", "file", "", "the -x face"}, {"posy", "file", "", "the +y face"},
    {"negy", "file", "", "the -y face"}, {"posz", "file", "", "the +z face"}, {"negz", "file", "", "the -z face"},
    {nullptr, nullptr, nullptr, nullptr}};

// texturesize is read but the faces stay 512 x 512. Here nearplane and farplane default to 0,
// unlike the camera's 1 and 100. The cube's centre is the transform's translation moved 5 units
// up.
const SEffectKey kGeneratedCubeMap[] = {
    {"texturesize", "int", "0", "read and kept; the faces are 512 x 512"},
    {"nearplane", "float", "0", "near plane of the faces' view"},
    {"farplane", "float", "0", "far plane"},
    {"transform", "path", "", "matrix whose translation (raised 5 units) is the cube's centre"},
    {nullptr, nullptr, nullptr, nullptr}};

// Entries are sorted alphabetically by keyword, unlike the registration order in
// effect_registry.cpp. The array has no terminator, so its length comes only from the count
// GetEffectReferences writes. Each entry lists only a keyword's own keys and values; the shared
// ones are in kCommonKeys and kCommonValues.
const SEffectReference kReferences[] = {
    {"animmodel", "an MD5 mesh skinned on the processor from animation layers, drawn by an object", kAnimModel, kAnimModelValues},
    {"beam", "a ribbon of light trailing a moving point", kBeam, kNoValues},
    {"bloom", "glow: the frame blurred and added over itself", kBloom, kNoValues},
    {"bones", "an animated skeleton for a shadermesh (skinned on the graphics card)", kBones, kBonesValues},
    {"camera", "a lens: publishes the view of a matrix for effects that trace rays", kCamera, kCameraValues},
    {"chain", "a group whose children each end where the next starts", kNoKeys, kNoValues},
    {"clear", "clears the frame to a colour", kClear, kNoValues},
    {"cracklepath", "sparks racing along scene objects' paths", kCracklePath, kNoValues},
    {"cubemap", "a cube map from six image files (a resource)", kCubeMap, kTextureValues},
    {"destructoroad", "a road of cubes along a path that crumbles behind a point", kDestructoRoad, kNoValues},
    {"generatedcubemap", "a group rendered every frame into the six faces of a cube map", kGeneratedCubeMap, kTextureValues},
    {"gitstext", "greetings typed letter by letter by printing rings", kGitsText, kNoValues},
    {"gitstexture", "a texture with nearest filtering and its image (a resource)", kGitsTexture, kGitsTextureValues},
    {"grid", "a reference grid on the floor plane", kNoKeys, kNoValues},
    {"group", "holds effects and counts their times from its own start", kNoKeys, kNoValues},
    {"light", "a light position for lit objects", kLight, kLightValues},
    {"linemesh", "the edges of an object as glowing lines, with travellers", kLineMesh, kNoValues},
    {"md5anim", "an MD5 animation (a resource)", kMD5Anim, kMD5AnimValues},
    {"md5mesh", "an MD5 mesh and its skeleton (a resource)", kMD5Mesh, kMD5MeshValues},
    {"metaballs", "three blobs melting into one another, ray-traced", kMetaBalls, kNoValues},
    {"midicubes", "a row of cubes jumping and lighting up with MIDI notes", kMidiCubes, kNoValues},
    {"midisync", "a MIDI file's notes as values", kMidiSync, kMidiSyncValues},
    {"model", "a LightWave object with its materials (a resource)", kModel, kModelValues},
    {"monitor", "a terminal screen that types text into a texture", kMonitor, kMonitorValues},
    {"motionblur", "smears the frame over the last frames", kNoKeys, kNoValues},
    {"nullobj", "the axes of a matrix, for finding things", kNullObj, kNoValues},
    {"object", "draws a model at a matrix, optionally lit", kObject, kNoValues},
    {"palette", "named colours for colour keys", kPalette, kNoValues},
    {"particles", "a particle system with an emitter and attractors", kParticles, kNoValues},
    {"picture", "a rectangle in screen space, coloured or textured", kPicture, kNoValues},
    {"scene", "a LightWave scene: cameras, objects and master channels as values", kScene, kSceneValues},
    {"shader", "a GLSL program (a resource)", kShader, kShaderValues},
    {"shadermesh", "an MD5 mesh skinned on the graphics card", kShaderMesh, kShaderMeshValues},
    {"texture", "a texture from an image file (a resource)", kTexture, kTextureValues},
    {"timedchain", "a group whose children start at the times of its part lines", kTimedChain, kNoValues},
};

// Every effect reads these keys besides its own. starttime, endtime and duration default to -1,
// where a negative value means not given. For example, starttime 2 with duration 3 runs from 2 to
// 5 of the parent's time. A sibling with prio 50 runs and draws before one left at the default
// 100.
const SEffectKey kCommonKeys[] = {
    {"name", "text", "", "the name other effects use to find it"},
    {"prio", "int", "100", "order among siblings: lower runs and draws first"},
    {"starttime", "float", "-1", "start in seconds of the parent's time (negative: not given)"},
    {"endtime", "float", "-1", "end (exclusive); without one the effect runs to the end of the show"},
    {"duration", "float", "-1", "length, instead of an end"},
    {"passive", "flag", "", "never runs: it exists to be found by name"},
    {nullptr, nullptr, nullptr, nullptr}};

// amount is the share of the span gone by. For an effect running from 2 to 6, localtime 1 gives
// amount 1 / 4 = 0.25.
const SEffectValue kCommonValues[] = {{"localtime", "float", "seconds since its start"},
                                      {"amount", "float", "the share of its span gone by (0 to 1)"},
                                      {nullptr, nullptr, nullptr}};

} // namespace

// count must point to writable storage. It receives the number of entries, 35 for this table,
// computed from the array's size, so adding an entry needs no change here.
const SEffectReference* GetEffectReferences(int* count) {
    *count = static_cast<int>(sizeof(kReferences) / sizeof(kReferences[0]));
    // The array has no null entry, so callers must iterate by the count.
    return kReferences;
}

// The returned list ends with a null key, like each entry's own key list.
const SEffectKey* GetCommonEffectKeys() { return kCommonKeys; }
// This list holds localtime and amount, which each entry's own value list leaves out.
const SEffectValue* GetCommonEffectValues() { return kCommonValues; }
